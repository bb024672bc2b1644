// voksetconf as a black box: the exact bytes of the file after each change,
// what vokgetconf then reads from it, what vokcheckconf then finds, and that
// no failure, signal or second writer ever breaks or loses the file.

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

class Setter : public testing::TestWithParam<SetCase> {};

// The file after the command is exactly as expected; after a change,
// vokgetconf reads the value that was set and vokcheckconf finds nothing
// that it did not find before.
TEST_P(Setter, ChangesExactly)
{
    const SetCase &c = GetParam();
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    write_file(file, c.before);
    std::set<std::string> warned_before = warnings_of(file);
    std::vector<std::string> args = {"-f", file};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome o = run_program(setter, {args, {}, ""});
    EXPECT_EQ(read_file(file), c.after);
    EXPECT_EQ(o.err, with_path(c.err, file));
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, "");
    // (A change refused before the lock is taken makes no lock file.)
    std::vector<std::string> left = scratch.files();
    std::erase(left, ".vok.conf.lock");
    EXPECT_EQ(left, std::vector<std::string>{"vok.conf"}) << "a temporary file was left";
    if (c.status != 0 || c.before == c.after)
        return;

    ASSERT_FALSE(c.key.empty()) << "the row of a change says what its key then reads";
    EXPECT_EQ(values_of(file, c.key), c.reads) << "what vokgetconf " << c.key << " prints";
    // A keyword that the setter warns about (unless -q) is one the checker
    // warns about too; otherwise the change brings no new warning.
    if (!c.err.empty() || c.args[0] == "-q")
        return;
    std::set<std::string> warned_after = warnings_of(file);
    EXPECT_LE(warned_after.size(), warned_before.size());
    for (const std::string &w : warned_after)
        EXPECT_TRUE(warned_before.count(w)) << "new finding:" << w;
}

// The rows that only the program shows (its warnings of keywords that are
// not built in), and one of each kind of change, refusal and note; the plan's
// test runs every row in the process.
std::vector<SetCase> end_to_end_cases()
{
    static const std::set<std::string> names = {"ReplacesInPlaceKeepingLayout",
                                                "KeepsCrLfAndQuotesAgainstIt",
                                                "AddGoesRightAfterTheNewestLine",
                                                "UnsetCommentsOut",
                                                "UnsetOfNothingIsNoFailure",
                                                "TooLongRefused",
                                                "KeyWithBlankRefused",
                                                "UnknownKeywordWarns",
                                                "ShortKeywordWarns",
                                                "LongUnknownKeywordNamedAsTyped",
                                                "QuietKeepsWarningsBack"};
    std::vector<SetCase> rows;
    for (const SetCase &c : set_cases())
        if (names.count(c.name) != 0)
            rows.push_back(c);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Cases, Setter, testing::ValuesIn(end_to_end_cases()), CaseName());

// Every operation that sets a value creates a missing file; an unset has
// nothing to comment out and creates none.
TEST(SetterFile, CreatesAMissingFileOnlyToSetAValue)
{
    Scratch scratch;
    std::string file = scratch.path("new.conf");
    for (const char *op : {"--unset", "--unset-all"}) {
        Outcome o = run_program(setter, {{"-f", file, op, "data"}, {}, ""});
        EXPECT_EQ(o.status, 1) << op;
        EXPECT_EQ(o.err, "voksetconf: cannot read " + file + ": No such file or directory\n");
        EXPECT_EQ(access(file.c_str(), F_OK), -1) << op;
    }
    for (std::vector<std::string> args : {std::vector<std::string>{"--replace-all", "data", "/x"},
                                          {"--set-all", "data", "/x"},
                                          {"--add", "data", "/x"}}) {
        unlink(file.c_str());
        args.insert(args.begin(), {"-f", file});
        Outcome o = run_program(setter, {args, {}, ""});
        EXPECT_EQ(o.status, 0) << args[2] << ": " << o.err;
        EXPECT_EQ(read_file(file), "data = /x\n") << args[2];
    }
    // A new file gets the mode that the umask gives, as other editors
    // make it.
    unlink(file.c_str());
    mode_t before = umask(027);
    Outcome o = run_program(setter, {{"-f", file, "data", "/x"}, {}, ""});
    umask(before);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(file), "data = /x\n");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(SetterFile, MissingDirectoryIsNamed)
{
    Scratch scratch;
    std::string file = scratch.path("gone/vok.conf");
    Outcome o = run_program(setter, {{"-f", file, "data", "/x"}, {}, ""});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err,
              "voksetconf: cannot reach " + file + ": " + scratch.path("gone") + ": No such file or directory\n");
}

// What is not a regular file is refused from its status alone: a device
// is never opened (its driver's open may key a transmitter), and nothing
// is locked or written.
TEST(SetterFile, NoDeviceFifoOrSocketIsOpened)
{
    Scratch scratch;
    std::string fifo = scratch.path("fifo.conf"), sock = scratch.path("sock.conf");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sock.c_str(), sock.size());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    close(s);
    struct Case {
        std::string file, kind;
    };
    for (const Case &c : {Case{fifo, "a FIFO"}, Case{sock, "a socket"}, Case{"/dev/null", "a character device"}}) {
        for (const char *dry : {"", "-n"}) {
            std::vector<std::string> args = {"-f", c.file, "data", "/x"};
            if (*dry != '\0')
                args.insert(args.begin(), dry);
            Outcome o = run_program(setter, {args, {}, ""});
            EXPECT_EQ(o.status, 1) << c.file;
            EXPECT_EQ(o.err, "voksetconf: cannot change " + c.file + ": it is not a regular file but " + c.kind + "\n");
        }
    }
    EXPECT_EQ(scratch.files(), (std::vector<std::string>{"fifo.conf", "sock.conf"}));
    // What it opens, as the system saw it: from /dev on, nothing but the
    // steps of the path, which open nothing (O_PATH): neither the device,
    // nor /dev to lock it.
    std::string trace = scratch.path("trace");
    Outcome traced = run_program("/usr/bin/strace", {{"-f", "-qq", "-e", "trace=open,openat,openat2", "-o", trace,
                                                      setter, "-f", "/dev/null", "data", "/x"},
                                                     {},
                                                     ""});
    if (traced.status != 1 || access(trace.c_str(), R_OK) != 0)
        GTEST_SKIP() << "strace cannot trace here: " << traced.err;
    std::istringstream lines(read_file(trace));
    unlink(trace.c_str());
    bool in_dev = false;
    for (std::string line; std::getline(lines, line);) {
        if (in_dev) {
            EXPECT_NE(line.find("O_PATH"), std::string::npos) << line;
        }
        in_dev = in_dev || line.find(", \"dev\", ") != std::string::npos;
    }
    EXPECT_TRUE(in_dev) << "the trace has no step into /dev";
}

// Only those who may change the file can hold its lock: a lock file beside
// it, mode 0600.  A lock on the directory itself, which any user who can
// read the directory can take, holds nothing back.
TEST(SetterFile, LockIsTheLockFileOfTheFile)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf"), lock = scratch.path(".vok.conf.lock");
    write_file(file, "data = /old\n");
    int dir = open(scratch.path("").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    ASSERT_EQ(flock(dir, LOCK_EX), 0);
    Outcome free = run_program(setter, {{"-f", file, "data", "/new"}, {}, ""});
    close(dir);
    EXPECT_EQ(free.status, 0) << free.err;
    struct stat st;
    ASSERT_EQ(stat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    int held = open(lock.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    Outcome o = run_program(setter, {{"-f", file, "data", "/newer"}, {}, ""});
    close(held);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "voksetconf: cannot change " + file + ": its lock " + lock +
                         " was held by another process for 5 seconds; nothing was changed\n");
    EXPECT_EQ(read_file(file), "data = /new\n");
}

// A write lease of another process (which the kernel lets it keep for
// its lease-break time, 45 s by default) on the file or on its lock file
// holds the setter back no longer than another run's lock would.
TEST(SetterFile, LeaseHoldsItBackNoLongerThanALock)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf"), lock = scratch.path(".vok.conf.lock");
    write_file(file, "data = /old\n");
    ASSERT_EQ(run_program(setter, {{"-f", file, "data", "/new"}, {}, ""}).status, 0);
    struct Case {
        std::string leased, err;
    };
    for (const Case &c :
         {Case{file, "voksetconf: cannot read " + file +
                         ": another process holds a lease on it "
                         "(F_SETLEASE) and kept it for 5 seconds\n"},
          Case{lock, "voksetconf: cannot change " + file + ": cannot open the lock file " + lock +
                         ": another process holds a lease on it (F_SETLEASE) and kept it for 5 seconds\n"}}) {
        // The holder ignores the kernel's request to let go (SIGIO).
        std::string holder = "import fcntl, os, signal, sys, time\n"
                             "signal.signal(signal.SIGIO, signal.SIG_IGN)\n"
                             "fd = os.open(sys.argv[1], os.O_RDONLY)\n"
                             "try:\n    fcntl.fcntl(fd, fcntl.F_SETLEASE, fcntl.F_WRLCK)\n"
                             "except OSError as e:\n    print(e, flush=True); sys.exit(1)\n"
                             "print('held', os.getpid(), flush=True)\ntime.sleep(60)\n";
        write_file(scratch.path("holder.py"), holder);
        std::FILE *p = popen(("exec python3 " + scratch.path("holder.py") + " " + c.leased + " 2>&1").c_str(), "r");
        ASSERT_NE(p, nullptr);
        char said[256] = "";
        bool held = std::fgets(said, sizeof said, p) != nullptr && std::strncmp(said, "held ", 5) == 0;
        if (!held) {
            pclose(p);
            GTEST_SKIP() << "cannot take a lease here: " << said;
        }
        auto begun = std::chrono::steady_clock::now();
        Outcome o = run_program(setter, {{"-f", file, "data", "/newer"}, {}, ""});
        auto took = std::chrono::steady_clock::now() - begun;
        kill(static_cast<pid_t>(std::strtol(said + 5, nullptr, 10)), SIGTERM);
        pclose(p);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, c.err);
        EXPECT_LT(took, std::chrono::seconds(20)) << "it waited for the kernel to break the lease";
        EXPECT_EQ(read_file(file), "data = /new\n");
    }
}

// A file far larger than a configuration can be (here a sparse one, which
// takes nothing on disk) is refused before it is read.
TEST(SetterFile, RefusesAHugeFileBeforeReadingIt)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    write_file(file, "data = /old\n");
    ASSERT_EQ(truncate(file.c_str(), 1L << 30), 0);
    Outcome o = run_program(setter, {{"-f", file, "data", "/new"}, {}, ""});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "voksetconf: refusing to change " + file +
                         ": it is 1073741824 bytes long, and a configuration "
                         "file is at most 67108864 bytes\n");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 1L << 30);
    EXPECT_LT(st.st_blocks, 1024) << "it was written out";
}

// A path that ends with "/" names a directory: what stands there instead
// is named.
TEST(SetterFile, TrailingSlashSaysWhatIsNotADirectory)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf"), missing = scratch.path("none.conf");
    write_file(file, "data = /old\n");
    std::string dir = scratch.path("");
    dir.pop_back();
    struct Case {
        std::string path, err;
    };
    for (const Case &c :
         {Case{file + "/", file + " is not a directory"}, Case{file + "//", file + " is not a directory"},
          Case{missing + "/", missing + " does not exist, and a path that ends with \"/\" names a directory"},
          Case{dir + "/", "it is a directory"}}) {
        Outcome o = run_program(setter, {{"-f", c.path, "data", "/x"}, {}, ""});
        EXPECT_EQ(o.status, 1) << c.path;
        EXPECT_EQ(o.err, "voksetconf: cannot change " + c.path + ": " + c.err + "\n");
    }
    EXPECT_EQ(scratch.files(), std::vector<std::string>{"vok.conf"});
}

// The names of the lock and of the temporary file fit in a directory
// entry whatever the length of the file's name.
TEST(SetterFile, ChangesAFileWithTheLongestName)
{
    Scratch scratch;
    std::string name = std::string(250, 'n') + ".conf", file = scratch.path(name);
    write_file(file, "data = /old\n");
    for (const char *value : {"/new", "/newer"}) {
        Outcome o = run_program(setter, {{"-f", file, "data", value}, {}, ""});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(read_file(file), "data = "s + value + "\n");
    }
    std::vector<std::string> files = scratch.files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(files[0].starts_with("." + std::string(100, 'n')) && files[0].ends_with(".lock")) << files[0];
}

// Temporary files that a killed run left are removed by the next one;
// other files that merely look alike stay.
TEST(SetterFile, RemovesTemporariesOfDeadRuns)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    write_file(file, "data = /old\n");
    for (const char *name : {".vok.conf.4242.0.6b2a4b7c.tmp", ".vok.conf.17.3.1.tmp", ".vok.conf.x.tmp",
                             ".vok.conf.1.2.tmp", ".other.conf.1.2.3.tmp"})
        write_file(scratch.path(name), "left\n");
    Outcome o = run_program(setter, {{"-f", file, "logs", "NO"}, {}, ""});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(scratch.files(), (std::vector<std::string>{".other.conf.1.2.3.tmp", ".vok.conf.1.2.tmp", ".vok.conf.lock",
                                                         ".vok.conf.x.tmp", "vok.conf"}));
}

// Other names of the file cannot be replaced with it: they keep the old
// text, and the setter says so.
TEST(SetterFile, OtherHardLinksKeepTheOldTextWithAWarning)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf"), other = scratch.path("other.conf");
    write_file(file, "data = /old\n");
    ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
    Outcome o = run_program(setter, {{"-f", file, "data", "/new"}, {}, ""});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "voksetconf: warning: " + file + " has 1 other names (hard links), which keep the old text\n");
    EXPECT_EQ(read_file(file), "data = /new\n");
    EXPECT_EQ(read_file(other), "data = /old\n");
}

TEST(SetterFile, ChoosesTheFileAsVokgetconfDoes)
{
    Scratch scratch;
    std::string file = scratch.path("env.conf");
    write_file(file, "logs = OK\n");
    Outcome o = run_program(setter, {{"logs", "NO"}, {"VOKCONF=" + file}, ""});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(file), "logs = NO\n");
}

// A symbolic link stays a link, and the file it leads to keeps its mode,
// owner and group.
TEST(SetterFile, FollowsLinksAndKeepsModeAndOwner)
{
    Scratch scratch;
    std::string file = scratch.path("real.conf"), link = scratch.path("link.conf");
    write_file(file, "logs = OK\n");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(symlink("real.conf", link.c_str()), 0);
    Outcome o = run_program(setter, {{"-f", link, "logs", "NO"}, {}, ""});
    EXPECT_EQ(o.status, 0) << o.err;
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file(file), "logs = NO\n");
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
}

TEST(SetterFile, DryRunPrintsTheDiffAndChangesNothing)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    std::string before = "# 1\n# 2\n# 3\n# 4\nsysm = a\n# 6\n# 7\n# 8\n# 9\n# 10\n# 11\nSYSM = b\nlast = x";
    write_file(file, before);
    Outcome o = run_program(setter, {{"-f", file, "-n", "--replace-all", "sysm", "c"}, {}, ""});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(file), before);
    // Six lines between two changes are the contexts of both: one hunk,
    // as diff -u makes it.
    EXPECT_EQ(o.out, "--- " + file + "\n+++ " + file +
                         "\n"
                         "@@ -2,12 +2,12 @@\n # 2\n # 3\n # 4\n-sysm = a\n+#sysm = a\n # 6\n # 7\n # 8\n"
                         " # 9\n # 10\n # 11\n-SYSM = b\n+SYSM = c\n last = x\n"
                         "\\ No newline at end of file\n");

    Outcome added = run_program(setter, {{"-n", "-f", file, "data", "/x"}, {}, ""});
    EXPECT_EQ(added.out, "--- " + file + "\n+++ " + file +
                             "\n"
                             "@@ -10,4 +10,5 @@\n # 10\n # 11\n SYSM = b\n-last = x\n\\ No newline at end of file\n"
                             "+last = x\n+data = /x\n");
    EXPECT_EQ(read_file(file), before);
}

// --batch: the changes of standard input, one after the other, in one
// replacement of the file; a later change of a key sees the earlier one;
// -n shows them in one diff; a malformed batch changes nothing.
TEST(SetterBatch, ChangesInOneReplacement)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf"), batch = scratch.path("batch");
    const std::string before = "data = /old\nsysm = a\nsysm = b\nlast = x";
    write_file(file, before);
    write_file(batch, "set\0data\0"
                      "1\0/new\0set-all\0sysm\0"
                      "3\0c\0b\0a\0add\0logs\0"
                      "1\0NO\0"
                      "unset\0sysm\0"
                      "1\0b\0set\0logs\0"
                      "1\0OK\0"s);
    Invocation how{{"-n", "-f", file, "--batch"}, {}, ""};
    how.stdin_path = batch;
    Outcome dry = run_program(setter, how);
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out, "--- " + file + "\n+++ " + file +
                           "\n@@ -1,4 +1,6 @@\n-data = /old\n+data = /new\n sysm = a\n"
                           "-sysm = b\n-last = x\n\\ No newline at end of file\n+#sysm = b\n+sysm = c\n+last = x\n"
                           "+logs = OK\n");
    EXPECT_EQ(read_file(file), before);
    how.args = {"-f", file, "--batch"};
    Outcome o = run_program(setter, how);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(file), "data = /new\nsysm = a\n#sysm = b\nsysm = c\nlast = x\nlogs = OK\n");
    EXPECT_EQ(values_of(file, "sysm"), (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(scratch.files(), (std::vector<std::string>{".vok.conf.lock", "batch", "vok.conf"}));

    struct Bad {
        std::string batch, err;
    };
    for (const Bad &b : {Bad{"set\0data\0"
                             "2\0a\0b\0"s,
                             "change 1 on standard input: 2 values do not suit set, or fewer follow"},
                         Bad{"set\0data\0"
                             "1\0a\0move\0data\0"
                             "0\0"s,
                             "change 2 on standard input: \"move\" is no operation: set, add, replace-all, set-all, "
                             "unset or unset-all"},
                         Bad{"set\0data\0"
                             "1\0a"s,
                             "the changes on standard input end in the middle of a field: "
                             "each field ends with a zero byte"},
                         Bad{"set\0data\0"
                             "1\0a\0set\0logs\0"
                             "1\0x\ny\0"s,
                             "change 2 (\"logs\"): the value holds a line feed, which would end the line: a value is "
                             "one line"},
                         Bad{"set\0data\0"
                             "1\0/z\0set\0sysm\0"
                             "1\0x\0"s,
                             "change 2 (\"sysm\"): \"sysm\" has 2 values; say which is meant: --replace-all sets it "
                             "to one value, --add adds one more"},
                         Bad{""s, "no change on standard input"}}) {
        write_file(batch, b.batch);
        Outcome bad = run_program(setter, how);
        EXPECT_EQ(bad.status, 1) << b.err;
        EXPECT_EQ(bad.err, "voksetconf: " + b.err + "\n");
        EXPECT_EQ(read_file(file), "data = /new\nsysm = a\n#sysm = b\nsysm = c\nlast = x\nlogs = OK\n");
    }
}

// Sets and unsets again and again, as a configuration tool runs them,
// converge on one line of the keyword.
TEST(SetterFile, SetAndUnsetAgainAndAgainLeaveOneLine)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    write_file(file, "# vok.conf\n#sysm = n0call\nlogs = OK\n");
    for (int round = 0; round < 4; ++round) {
        Outcome set = run_program(setter, {{"-f", file, "sysm", "n1"}, {}, ""});
        EXPECT_EQ(set.status, 0) << set.err;
        EXPECT_EQ(read_file(file), "# vok.conf\nsysm = n1\nlogs = OK\n");
        Outcome unset = run_program(setter, {{"-f", file, "--unset", "sysm"}, {}, ""});
        EXPECT_EQ(unset.status, 0) << unset.err;
        EXPECT_EQ(read_file(file), "# vok.conf\n#sysm = n1\nlogs = OK\n");
    }
}

// A batch that leaves every line as it was writes nothing; a keyword that
// is not a built-in one is warned of once, however many changes name it.
TEST(SetterBatch, WritesNothingWhereItEndsAsItBeganAndWarnsOnce)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf"), batch = scratch.path("batch");
    write_file(file, "data = /old\n");
    write_file(batch, "set\0data\0"
                      "1\0/new\0set\0data\0"
                      "1\0/old\0"s);
    Invocation how{{"-f", file, "--batch"}, {}, ""};
    how.stdin_path = batch;
    Outcome same = run_program(setter, how);
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(read_file(file), "data = /old\n");
    EXPECT_EQ(scratch.files(), (std::vector<std::string>{"batch", "vok.conf"}));

    write_file(batch, "add\0wxyz\0"
                      "1\0a\0add\0wxyz\0"
                      "1\0b\0add\0wxyz\0"
                      "1\0c\0"s);
    Outcome added = run_program(setter, how);
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.err, "voksetconf: warning: \"wxyz\" is not a built-in keyword\n");
    EXPECT_EQ(values_of(file, "wxyz"), (std::vector<std::string>{"c", "b", "a"}));
}

TEST(SetterUsage, HelpVersionAndWrongCommandLines)
{
    Outcome help = run_program(setter, {{"--help"}, {}, ""});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("usage: voksetconf [-f configfile] [-n] [-q] KEY VALUE\n")) << help.out;
    Outcome version = run_program(setter, {{"--version"}, {}, ""});
    EXPECT_EQ(version.out, "voksetconf 7.04j\n");
    for (std::vector<std::string> args : {std::vector<std::string>{"data"},
                                          {"--unset-all", "data", "x"},
                                          {"--add", "--unset", "data"},
                                          {"-x"},
                                          {"-f", "-", "data", "x"},
                                          {"--set-all", "data"},
                                          {"--batch", "data", "x"},
                                          {"--batch", "--add", "data", "x"}}) {
        Outcome o = run_program(setter, {args, {}, ""});
        EXPECT_EQ(o.status, 2) << args[0];
        EXPECT_NE(o.err.find("usage: voksetconf"), std::string::npos) << o.err;
    }
    EXPECT_EQ(run_program(setter, {{"-f", "-", "data", "x"}, {}, ""}).err.substr(0, 44),
              "voksetconf: cannot change standard input\nusa");
    // An option after KEY is taken as a value: said so, not the whole help.
    Outcome late = run_program(setter, {{"data", "/srv/x", "-n"}, {}, ""});
    EXPECT_EQ(late.status, 2);
    EXPECT_EQ(late.err, "voksetconf: options go before KEY: \"-n\" after it is taken as a value; write voksetconf "
                        "-n data ...\nTry 'voksetconf --help' for more information.\n");
    // Options come first, so that a value may begin with a hyphen.
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    Outcome dash = run_program(setter, {{"-f", file, "secu", "-1 4 59"}, {}, ""});
    EXPECT_EQ(dash.status, 0) << dash.err;
    EXPECT_EQ(read_file(file), "secu = -1 4 59\n");
}

// The diff of -n holds every byte of the lines it shows, and hunks are
// cut where diff -u cuts them.
TEST(SetterDiff, EveryByteOfItsLines)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    write_file(file, "data = a\0b\nsysm = x\n"s);
    Outcome o = run_program(setter, {{"-n", "-f", file, "sysm", "y"}, {}, ""});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "--- " + file + "\n+++ " + file + "\n@@ -1,2 +1,2 @@\n data = a\0b\n-sysm = x\n+sysm = y\n"s);
}

TEST(SetterDiff, AsDiffUWritesIt)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf"), planned = scratch.path("planned");
    unsigned seed = 3;
    SeededRandom random(seed);
    auto next = [&random] { return random.next(); };
    const std::vector<std::string> shapes = {"sysm = a\n", "# c\n", "logs = OK\n", "\n", "#sysm = z\n"};
    for (int round = 0; round < 150; ++round) {
        std::string text;
        for (unsigned n = next() % 30; n > 0; --n)
            text += shapes[next() % shapes.size()];
        if (next() % 4 == 0 && !text.empty())
            text.pop_back();
        write_file(file, text);
        const char *ops[] = {"--replace-all", "--unset-all", "--add"};
        std::vector<std::string> change = {ops[next() % 3], next() % 2 ? "sysm" : "data"};
        if (change[0] != "--unset-all")
            change.push_back("v");
        std::vector<std::string> args = {"-q", "-n", "-f", file};
        args.insert(args.end(), change.begin(), change.end());
        Outcome o = run_program(setter, {args, {}, ""});
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(o.status, 0) << o.err;
        // The same change made to a copy, and diff -u of the two.
        std::filesystem::copy_file(file, planned, std::filesystem::copy_options::overwrite_existing);
        args = {"-q", "-f", planned};
        args.insert(args.end(), change.begin(), change.end());
        ASSERT_EQ(run_program(setter, {args, {}, ""}).status, 0);
        std::string diff =
            run_program("/usr/bin/diff", {{"-u", "--label", file, "--label", file, file, planned}, {}, ""}).out;
        EXPECT_EQ(o.out, diff) << text;
    }
}

// Values made of the format's special characters: each is written so that
// vokgetconf reads it back exactly and vokcheckconf warns of nothing, or,
// where no writing could do both, refused with the file untouched.
TEST(SetterOnRandomValues, ReadBackExactlyAndDrawNoWarning)
{
    const std::string pieces[] = {"#", "\"", "'", "=", " ", "\t", "a", "/x", " #", "\" ", "\" #"};
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    unsigned seed = 5;
    SeededRandom random(seed);
    auto next = [&random] { return random.next(); };
    int written = 0;
    for (int round = 0; round < 200; ++round) {
        std::string value;
        for (unsigned n = 1 + next() % 6; n > 0; --n)
            value += pieces[next() % std::size(pieces)];
        const std::string before = next() % 2 ? "sysm = old\n" : "sysm = old\r\n";
        write_file(file, before);
        Outcome o = run_program(setter, {{"-f", file, "sysm", value}, {}, ""});
        SCOPED_TRACE("value [" + value + "]");
        if (o.status != 0) {
            EXPECT_EQ(o.status, 1);
            EXPECT_NE(o.err.find("write it by hand"), std::string::npos) << o.err;
            EXPECT_EQ(read_file(file), before);
            continue;
        }
        ++written;
        EXPECT_EQ(values_of(file, "sysm"), std::vector<std::string>{value});
        std::set<std::string> warned = warnings_of(file);
        warned.erase(": warning: values end with a carriage return");
        EXPECT_TRUE(warned.empty()) << *warned.begin() << "\n" << read_file(file);
    }
    EXPECT_GT(written, 100) << "too few values were written to show anything";
}

// Seeded random files from the shapes of the fuzz corpus and random
// operations: afterwards vokgetconf -a shows what a model of the operation
// predicts, and every line the operation does not touch is unchanged.
struct Entry {
    std::string key, value;
};

std::vector<Entry> entries_of(const std::string &file)
{
    std::vector<Entry> entries;
    std::istringstream out(run_program(tool, {{"-a", "-f", file}, {}, ""}).out);
    for (std::string line; std::getline(out, line);)
        if (line.starts_with("s ")) {
            std::size_t tab = line.find('\t');
            entries.insert(entries.begin(), {line.substr(2, tab - 2), line.substr(tab + 1)});
        }
    return entries; // oldest first
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t lf = text.find('\n', at);
        std::size_t end = lf == std::string::npos ? text.size() : lf;
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

TEST(SetterOnRandomFiles, DoesWhatTheModelSays)
{
    const std::vector<std::string> shapes = {"data = /srv/a\n",
                                             "DATA=/srv/b\n",
                                             "database = x\n",
                                             "sysm\n",
                                             "# comment\n",
                                             "\n",
                                             "logs = \"OK\" # r\n",
                                             "  mess = m\r\n",
                                             "pg = p\n",
                                             "\x80 = high\n",
                                             "a\0b = z\n"s,
                                             "poph = \"\n",
                                             "x = y"};
    const std::vector<std::string> keys = {"data", "DATABASE", "sysm", "logs", "pg", "mess", "newk"};
    const std::vector<std::string> values = {"/v", " lead", "trail ", "\"q", "a # b", "", "x\"y", "'s'"};
    const std::vector<std::string> ops = {"", "--add", "--replace-all", "--unset", "--unset-all"};
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    unsigned seed = 99;
    SeededRandom random(seed);
    auto next = [&random] { return random.next(); };
    int changed = 0;
    for (int round = 0; round < 120; ++round) {
        std::string text;
        for (unsigned n = next() % 8; n > 0; --n) {
            const std::string &shape = shapes[next() % shapes.size()];
            if (!text.empty() && text.back() != '\n')
                text += "\n";
            text += shape;
        }
        write_file(file, text);
        std::vector<Entry> model = entries_of(file);
        const std::string &op = ops[next() % ops.size()];
        const std::string &key = keys[next() % keys.size()];
        const std::string &value = values[next() % values.size()];
        std::vector<std::string> args = {"-q", "-f", file};
        if (!op.empty())
            args.push_back(op);
        args.push_back(key);
        if (op != "--unset" && op != "--unset-all")
            args.push_back(value);
        Outcome o = run_program(setter, {args, {}, ""});
        SCOPED_TRACE("round " + std::to_string(round) + ": " + op + " " + key);

        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < model.size(); ++i)
            if (same_keyword(key, model[i].key))
                at.push_back(i);
        bool refused = (op.empty() || op == "--unset") && at.size() > 1;
        if ((op == "--unset" || op == "--unset-all") && at.empty()) {
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(read_file(file), text);
            continue;
        }
        if (refused || o.status != 0) {
            EXPECT_TRUE(refused || o.err.find("longer than 255") != std::string::npos) << o.err;
            EXPECT_EQ(o.status, 1) << o.err;
            EXPECT_EQ(read_file(file), text);
            continue;
        }
        ASSERT_EQ(o.status, 0) << o.err;
        ++changed;
        std::vector<Entry> want = model;
        if (at.empty()) {
            want.push_back({key.substr(0, 4), value});
        } else if (op == "--add") {
            // An added line goes right after the newest of the key, in the
            // spelling the file already uses.
            want.insert(want.begin() + static_cast<long>(at.back()) + 1, {want[at.back()].key, value});
        } else {
            for (std::size_t i = at.size(); i-- > 0;) {
                bool newest = i + 1 == at.size();
                if (newest && op != "--unset" && op != "--unset-all")
                    want[at[i]].value = value;
                else
                    want.erase(want.begin() + static_cast<long>(at[i]));
            }
        }
        std::vector<Entry> got = entries_of(file);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].key, want[i].key) << i;
            EXPECT_EQ(got[i].value, want[i].value) << i;
        }
        // Each old line is still there as it was, or commented out, or is
        // the one line whose value changed; at most one line is added.
        std::vector<std::string> before = lines_of(text), after = lines_of(read_file(file));
        ASSERT_GE(after.size(), before.size());
        ASSERT_LE(after.size(), before.size() + 1);
        if (after.size() > before.size()) {
            // The added line, wherever it went: the first that differs.
            std::size_t added = 0;
            while (added < before.size() && after[added] == before[added])
                ++added;
            after.erase(after.begin() + static_cast<long>(added));
        }
        int rewritten = 0;
        for (std::size_t i = 0; i < before.size(); ++i)
            if (after[i] != before[i] && after[i] != "#" + before[i])
                ++rewritten;
        EXPECT_LE(rewritten, 1);
    }
    EXPECT_GT(changed, 60) << "too few rounds changed the file to show anything";
}

} // namespace
