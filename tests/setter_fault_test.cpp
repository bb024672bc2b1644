// voksetconf as a black box under faults: failed system calls and
// allocations, at each step, leave the old file or the new one, and say which.

#include "alloc_sweep.h"
#include "black_box.h"
#include "keyword_model.h"
#include "set_cases.h"
#include "setter_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::string_literals;

// Every failure on the way to the new file leaves the old one byte for
// byte, and no temporary file beside it.
struct FaultCase {
    const char *name;
    std::string fault;
    std::string reason;
};

void PrintTo(const FaultCase &c, std::ostream *os) { *os << c.name; }

class SetterFault : public testing::TestWithParam<FaultCase> {};

TEST_P(SetterFault, LeavesTheOldFile)
{
    const FaultCase &c = GetParam();
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    const std::string before = "data = /old\nlogs = OK\n";
    write_file(file, before);
    Outcome o = run_program(VOKSETCONF_FAULTS, {{"-f", file, "data", "/new"}, {"VOK_IO_FAULT=" + c.fault}, ""});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "voksetconf: cannot write " + file + ": " + c.reason + "; it was left as it was\n");
    EXPECT_EQ(read_file(file), before);
    EXPECT_EQ(scratch.files(), file_alone);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Faults, SetterFault, testing::Values(
    FaultCase{"NoSpace", "write:" + std::to_string(ENOSPC), "No space left on device"},
    FaultCase{"Quota", "write:" + std::to_string(EDQUOT), "Disk quota exceeded"},
    FaultCase{"WriteError", "write:" + std::to_string(EIO), "Input/output error"},
    FaultCase{"FsyncError", "fsync:" + std::to_string(EIO), "Input/output error"},
    FaultCase{"ModeRefused", "fchmod:" + std::to_string(EPERM),
              "cannot give the new file the mode 0644: Operation not permitted"},
    FaultCase{"NamingRefused", "linkat:" + std::to_string(EIO) + ":1", "Input/output error"},
    FaultCase{"RenameRefused", "renameat:" + std::to_string(EXDEV), "Invalid cross-device link"},
    FaultCase{"NoUnnamedFileAndNoRoom", "openat:" + std::to_string(ENOSPC), "No space left on device"}
), CaseName());
// clang-format on

// After the rename the change is made: a failed sync of the directory
// says so, with a status of its own, so that a script does not make the
// change twice.
TEST(SetterAfterRename, FailedSyncSaysTheChangeWasMade)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    write_file(file, "sysm = n0call\n");
    Outcome o = run_program(
        VOKSETCONF_FAULTS,
        {{"-f", file, "--add", "sysm", "n1call"}, {"VOK_IO_FAULT=fsync:" + std::to_string(EIO) + ":2"}, ""});
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.err, "voksetconf: " + file +
                         " was changed, but syncing its directory failed: Input/output error; "
                         "the change may not survive a crash of the system\n");
    EXPECT_EQ(read_file(file), "sysm = n0call\nsysm = n1call\n");
    EXPECT_EQ(scratch.files(), file_and_lock);
}

// Standard output that fails to close once the file is replaced does not
// make the change look undone.
TEST(SetterAfterRename, FailedCloseOfStandardOutputSaysTheChangeWasMade)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    write_file(file, "data = /old\n");
    Outcome o = run_program(VOKSETCONF_FAULTS,
                            {{"-f", file, "data", "/new"}, {"VOK_IO_FAULT=fclose:" + std::to_string(EIO)}, ""});
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.err, "voksetconf: write error: Input/output error\n");
    EXPECT_EQ(read_file(file), "data = /new\n");
}

// A write past the file-size limit is a failed write like any other: no
// SIGXFSZ ends the program silently.
TEST(SetterFault, FileSizeLimitIsAFailedWrite)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    std::string before;
    for (int i = 0; i < 500; ++i)
        before += "k" + std::to_string(i) + " = a value of some length\n";
    write_file(file, before);
    Outcome o = run_program(
        "/bin/sh", {{"-c", "ulimit -f 4 && exec \"$0\" \"$@\"", setter, "-q", "-f", file, "data", "/new"}, {}, ""});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "voksetconf: cannot write " + file + ": File too large; it was left as it was\n");
    EXPECT_EQ(read_file(file), before);
    EXPECT_EQ(scratch.files(), file_alone);
}

// Where the unnamed file cannot be given a name (no /proc, no capability
// to name it by its descriptor), a named temporary file takes its place.
TEST(SetterFaultNamed, FallsBackWhenTheUnnamedFileCannotBeNamed)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    write_file(file, "data = /old\n");
    Outcome o =
        run_program(VOKSETCONF_FAULTS,
                    {{"-f", file, "data", "/new"}, {"VOK_IO_FAULT=linkat:" + std::to_string(ENOENT) + ":1+"}, ""});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(file), "data = /new\n");
    EXPECT_EQ(scratch.files(), file_and_lock);
}

// Where the file system has no unnamed files, a named temporary file is
// used, and removed again when the write fails.
TEST(SetterFaultNamed, RemovesItsTemporaryFile)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    write_file(file, "data = /old\n");
    Outcome o = run_program(VOKSETCONF_FAULTS,
                            {{"-f", file, "data", "/new"}, {"VOK_IO_FAULT=openat:" + std::to_string(EOPNOTSUPP)}, ""});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(file), "data = /new\n");
    EXPECT_EQ(scratch.files(), file_and_lock);
}

// Each allocation failing in turn: the change is made in full, or refused
// with "out of memory" and the file left as it was.
TEST(SetterAllocSweep, ChangesInFullOrNotAtAll)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    const std::string before = "sysm = a\nlogs = OK\nsysm = b\n";
    const std::string after = "#sysm = a\nlogs = OK\nsysm = c\n";
    std::vector<std::string> args = {"-f", file, "--replace-all", "sysm", "c"};
    write_file(file, before);
    long total = allocations(VOKSETCONF_ALLOC, args);
    ASSERT_EQ(read_file(file), after);
    ASSERT_GT(total, 0);
    for (long k = 1; k <= total; ++k)
        for (const char *mode : {"", "+"}) {
            write_file(file, before);
            std::string fail = "VOK_ALLOC_FAIL=" + std::to_string(k) + mode;
            Outcome o = run_program(VOKSETCONF_ALLOC, {args, {fail}, ""});
            SCOPED_TRACE(fail);
            if (o.status == 0) {
                EXPECT_EQ(read_file(file), after);
            } else {
                EXPECT_EQ(o.status, 1);
                EXPECT_EQ(o.err, "voksetconf: out of memory; nothing was changed\n");
                EXPECT_EQ(read_file(file), before);
            }
            EXPECT_EQ(scratch.files(), file_and_lock);
        }
}

} // namespace
