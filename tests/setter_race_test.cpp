// voksetconf as a black box against other processes: what they do to the
// file and its directory between the setter's steps, second writers,
// kills at any moment and held signals.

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

// The setter between its steps, through the hook of the fault injector:
// what another process does to the file system there.
Outcome run_with_hook(const std::vector<std::string> &args, const std::string &hook)
{
    return run_program(VOKSETCONF_FAULTS, {args, {"PATH=/usr/bin:/bin", "VOK_IO_HOOK=" + hook}, ""});
}

// Whoever may rename a directory on the path swaps it for a link to
// another directory while the file is read: the change still goes to the
// directory that was resolved, never to the other one.
TEST(SetterRaces, DirectorySwappedAfterResolvingIsNotFollowed)
{
    Scratch scratch;
    ASSERT_EQ(mkdir(scratch.path("conf").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(scratch.path("decoy").c_str(), 0755), 0);
    write_file(scratch.path("conf/vok.conf"), "data = /old\n");
    write_file(scratch.path("decoy/vok.conf"), "data = /decoy\n");
    std::string swap =
        "mv " + scratch.path("conf") + " " + scratch.path("moved") + " && ln -s decoy " + scratch.path("conf");
    Outcome o = run_with_hook({"-f", scratch.path("conf/vok.conf"), "data", "/new"}, "read:1:" + swap);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(scratch.path("decoy/vok.conf")), "data = /decoy\n");
    EXPECT_EQ(read_file(scratch.path("moved/vok.conf")), "data = /new\n");
    for (const char *f : {"moved/vok.conf", "decoy/vok.conf"})
        unlink(scratch.path(f).c_str());
    unlink(scratch.path("conf").c_str());
    rmdir(scratch.path("moved").c_str());
    rmdir(scratch.path("decoy").c_str());
}

// A line that another program appends between the read and the rename is
// not lost: the file is read and the change planned again.
TEST(SetterRaces, ChangeByAnotherProgramMeanwhileIsKept)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    write_file(file, "data = /old\n");
    Outcome o = run_with_hook({"-f", file, "--add", "sysm", "n1call"}, "fsync:1:echo 'logs = NO' >> " + file);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(file), "data = /old\nlogs = NO\nsysm = n1call\n");
    EXPECT_EQ(scratch.files(), file_and_lock);
}

// What another program appends in the instant between the last check
// and the rename goes to the old file: it is carried over to the new one.
TEST(SetterRaces, AppendJustBeforeTheRenameIsCarriedOver)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    write_file(file, "data = /old\n");
    Outcome o = run_with_hook({"-f", file, "--add", "sysm", "n1call"}, "renameat:1:echo 'logs = NO' >> " + file);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(file), "data = /old\nsysm = n1call\nlogs = NO\n");
    EXPECT_EQ(scratch.files(), file_and_lock);
}

// A program that appends to the new file by name while another still
// appends to the old one (here through a second name of it): the bytes
// carried over from the old file go after the new file's own appends, not
// over them.
TEST(SetterRaces, CarriedBytesGoAfterWhatTheNewFileGotMeanwhile)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf"), other = scratch.path("other-name");
    write_file(file, "data = /old\n");
    ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
    Outcome o = run_with_hook({"-f", file, "--add", "sysm", "n1call"},
                              "fsync:2:echo 'beacon = from a writer of the new file' >> " + file +
                                  " && echo 'motd = old' >> " + other);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(file), "data = /old\nsysm = n1call\nbeacon = from a writer of the new file\nmotd = old\n");
}

// The old file rewritten in place (truncated and written again, as cp
// does) after a first append was carried: nothing of the rewritten text
// is carried as if it were an append, and the loss is reported.
TEST(SetterRaces, RewriteOfTheOldFileIsNotCarried)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf"), other = scratch.path("other-name");
    write_file(file, "data = /old\n");
    ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
    Outcome o =
        run_with_hook({"-f", file, "--add", "sysm", "n1call"},
                      "renameat:1:echo 'motd = appended' >> " + file +
                          "\nfsync:3:printf 'written again by another program\\ndata = /elsewhere\\n' > " + other);
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.err, "voksetconf: warning: " + file +
                         " has 1 other names (hard links), which keep the old text\n"
                         "voksetconf: " +
                         file +
                         " was changed, but another program rewrote the old file in the instant "
                         "it was replaced, and what it wrote there is not in the new one\n");
    EXPECT_EQ(read_file(file), "data = /old\nsysm = n1call\nmotd = appended\n");
}

TEST(SetterRaces, FileThatKeepsChangingIsRefused)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    write_file(file, "data = /old\n");
    Outcome o = run_with_hook({"-f", file, "--add", "sysm", "n1call"}, "fsync:1+:echo '#' >> " + file);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "voksetconf: another program changed " + file +
                         " each time it was read (5 times); nothing was changed\n");
    EXPECT_EQ(read_file(file), "data = /old\n#\n#\n#\n#\n#\n");
    EXPECT_EQ(scratch.files(), file_alone);
}

pid_t start(const std::vector<std::string> &args, const std::string &program = setter,
            std::vector<std::string> env = {})
{
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    if (const char *prefix = std::getenv("QEMU_LD_PREFIX"))
        env.push_back(std::string("QEMU_LD_PREFIX=") + prefix);
    std::vector<char *> p, e;
    for (std::string &a : argv)
        p.push_back(a.data());
    p.push_back(nullptr);
    for (std::string &v : env)
        e.push_back(v.data());
    e.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    posix_spawn(&pid, program.c_str(), &actions, nullptr, p.data(), e.data());
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int finish(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// A program that appends lines by name and takes no lock, while changes
// are made: none of its lines is lost, on tmpfs, where a directory sync
// takes no time, as on the file system of /tmp.
TEST(SetterConcurrency, AppendsOfAProgramWithoutTheLockAreKept)
{
    std::vector<std::string> places = {"/tmp"};
    struct stat shm;
    if (stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && access("/dev/shm", W_OK) == 0)
        places.push_back("/dev/shm");
    for (const std::string &place : places) {
        std::string dir = place + "/vok-appends-XXXXXX";
        ASSERT_NE(mkdtemp(dir.data()), nullptr) << place;
        std::string file = dir + "/vok.conf";
        write_file(file, "data = /old\n");
        constexpr int lines = 400;
        std::thread writer([&file] {
            for (int i = 0; i < lines; ++i) {
                int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
                std::string line = "k" + std::to_string(i) + " = appended\n";
                if (fd >= 0 && write(fd, line.data(), line.size()) < 0)
                    std::perror("write");
                if (fd >= 0)
                    close(fd);
                usleep(300);
            }
        });
        std::vector<std::string> added;
        for (int round = 0; round < 40; ++round) {
            std::string call = "n" + std::to_string(round);
            if (finish(start({"-q", "-f", file, "--add", "sysm", call})) == 0)
                added.push_back(call);
        }
        writer.join();
        std::string text = read_file(file);
        std::filesystem::remove_all(dir);
        int lost = 0;
        for (int i = 0; i < lines; ++i)
            lost += text.find("k" + std::to_string(i) + " = appended\n") == std::string::npos ? 1 : 0;
        EXPECT_EQ(lost, 0) << place << ": lines of the other program lost";
        for (const std::string &call : added)
            EXPECT_NE(text.find("sysm = " + call + "\n"), std::string::npos) << place << ": a change lost";
    }
}

// Two writers on one file at once never lose either change.
TEST(SetterConcurrency, TwoWritersKeepBothChanges)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    for (int round = 0; round < 60; ++round) {
        write_file(file, "# shared\n");
        std::string v = std::to_string(round);
        pid_t a = start({"-f", file, "data", "a" + v});
        pid_t b = start({"-f", file, "logs", "b" + v});
        ASSERT_EQ(finish(a), 0);
        ASSERT_EQ(finish(b), 0);
        EXPECT_EQ(values_of(file, "data"), std::vector<std::string>{"a" + v}) << "round " << round;
        EXPECT_EQ(values_of(file, "logs"), std::vector<std::string>{"b" + v}) << "round " << round;
    }
    EXPECT_EQ(scratch.files(), file_and_lock);
}

// Killed at each of its steps (through the hook of the fault injector,
// which runs a command just before a call: here one that kills the setter
// itself), the setter leaves the old file or the new one, and the next run
// removes a temporary file that the kill left between naming and renaming
// it.  Before the rename the file is the old one; after it, the new one.
TEST(SetterKilled, AtEachStepLeavesTheOldFileOrTheNew)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    const std::string before = "data = /old\nlogs = OK\n", after = "data = /new\nlogs = OK\n";
    struct Step {
        std::string hook;
        bool renamed;
    };
    for (const Step &step :
         {Step{"read:1", false}, Step{"openat:1", false}, Step{"write:1", false}, Step{"fsync:1", false},
          Step{"linkat:1", false}, Step{"renameat:1", false}, Step{"fsync:2", true}}) {
        for (const std::vector<std::string> &how :
             {std::vector<std::string>{}, {"VOK_IO_FAULT=openat:" + std::to_string(EOPNOTSUPP)}}) {
            // A named temporary file is named as it is made: no link.
            if (!how.empty() && step.hook == "linkat:1")
                continue;
            write_file(file, before);
            std::vector<std::string> env = how;
            env.push_back("PATH=/usr/bin:/bin");
            env.push_back("VOK_IO_HOOK=" + step.hook + ":kill -KILL $PPID");
            Outcome o = run_program(VOKSETCONF_FAULTS, {{"-f", file, "data", "/new"}, env, ""});
            std::string where = step.hook + (how.empty() ? "" : ", named temporary file");
            EXPECT_EQ(o.status, 128 + SIGKILL) << where;
            EXPECT_EQ(read_file(file), step.renamed ? after : before) << where;
            ASSERT_EQ(run_program(setter, {{"-f", file, "logs", "NO"}, {}, ""}).status, 0) << where;
            EXPECT_EQ(scratch.files(), file_and_lock) << where << ": a temporary file stayed";
        }
    }
}

// Killed at moments of no step in particular, a short complement of the
// above: the file is the old one or the new one, never a half.
TEST(SetterKilled, AtRandomMomentsLeavesTheOldFileOrTheNew)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    std::string before;
    for (int i = 0; i < 2000; ++i)
        before += "k" + std::to_string(i) + " = value " + std::to_string(i) + "\n";
    std::string after = before + "data = /new\n";
    write_file(file, before);
    auto begun = std::chrono::steady_clock::now();
    ASSERT_EQ(finish(start({"-q", "-f", file, "data", "/new"})), 0);
    long run_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begun).count();
    SeededRandom random(7);
    for (int round = 0; round < 20; ++round) {
        write_file(file, before);
        pid_t pid = start({"-q", "-f", file, "data", "/new"});
        usleep(static_cast<useconds_t>(random.next() % static_cast<unsigned>(run_us * 3 / 2 + 1)));
        kill(pid, SIGKILL);
        finish(pid);
        std::string now = read_file(file);
        ASSERT_TRUE(now == before || now == after) << "round " << round << ": a broken file";
        ASSERT_EQ(finish(start({"-q", "-f", file, "logs", "OK"})), 0);
        ASSERT_EQ(scratch.files(), file_and_lock) << "round " << round;
    }
}

// Every signal that ends a process and can be held waits while the file
// is replaced, also on the path of a named temporary file, which a signal
// that is not held would leave behind: a signal sent while the named new
// file is written, or just before the rename, ends the setter only once the
// change is made.
TEST(SetterSignals, HeldSignalsWaitForTheChange)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    const std::string before = "data = /old\n", after = "data = /new\n";
    for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGPROF, SIGXCPU, SIGVTALRM, SIGIO, SIGPWR, SIGSYS, SIGRTMIN + 3,
                    SIGRTMAX}) {
        for (const char *step : {"write:1", "renameat:1"}) {
            write_file(file, before);
            std::vector<std::string> env = {"PATH=/usr/bin:/bin", "VOK_IO_FAULT=openat:" + std::to_string(EOPNOTSUPP),
                                            "VOK_IO_HOOK=" + std::string(step) + ":kill -" + std::to_string(sig) +
                                                " $PPID"};
            Outcome o = run_program(VOKSETCONF_FAULTS, {{"-f", file, "data", "/new"}, env, ""});
            std::string where = "signal " + std::to_string(sig) + " at " + step;
            // Ended by a signal (qemu-user, which runs the programs of
            // other architectures, numbers real-time signals its own way).
            EXPECT_GT(o.status, 128) << where;
            EXPECT_EQ(read_file(file), after) << where;
            EXPECT_EQ(scratch.files(), file_and_lock) << where;
        }
    }
}

} // namespace
