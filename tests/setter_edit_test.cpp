// voksetconf --edit as a black box, with scripted editors: what is saved,
// what is not, and that the private copy goes on every way out but one.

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

// --edit with a scripted editor: what is saved, what is not, and that the
// private copy is gone on every way out but the one that keeps it.
class SetterEdit : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir(tmp_.c_str(), 0700), 0);
        write_file(file_, "data = /old\n");
    }
    // Runs voksetconf --edit with the editor script body (its $1 the copy).
    Outcome edit(const std::string &body)
    {
        write_file(editor_, "#!/bin/sh\n" + body);
        chmod(editor_.c_str(), 0755);
        return run_program(
            setter,
            {{"-f", file_, "--edit"}, {"EDITOR=" + editor_, "VISUAL=", "TMPDIR=" + tmp_, "PATH=/usr/bin:/bin"}, ""});
    }
    std::vector<std::string> copies() const
    {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto &e : std::filesystem::directory_iterator(tmp_, ignored))
            names.push_back(e.path().filename().string());
        return names;
    }

    Scratch scratch_;
    std::string file_ = scratch_.path("vok.conf"), editor_ = scratch_.path("editor"), tmp_ = scratch_.path("tmp");
};

TEST_F(SetterEdit, SavesWhatTheCheckerFindsNothingIn)
{
    Outcome o = edit("printf 'data = /new\\nlogs = NO\\n' >\"$1\"\n");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(file_), "data = /new\nlogs = NO\n");
    EXPECT_EQ(copies(), std::vector<std::string>{});
}

TEST_F(SetterEdit, WritesNothingForAnUnchangedCopy)
{
    struct stat before {};
    stat(file_.c_str(), &before);
    Outcome o = edit("true\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "voksetconf: " + file_ + " is unchanged; nothing was written\n");
    struct stat after {};
    stat(file_.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(copies(), std::vector<std::string>{});
}

TEST_F(SetterEdit, SavesNothingThatTheCheckerWarnsOfWithoutATerminal)
{
    Outcome o = edit("printf 'data = /srv # main\\n' >\"$1\"\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find(file_ + ":1: warning: the \"#\" at character 13 does not start a comment"), std::string::npos)
        << o.out;
    EXPECT_EQ(o.err, "voksetconf: the checker warns of the edited file, and without a terminal to ask, nothing was "
                     "saved\n");
    EXPECT_EQ(read_file(file_), "data = /old\n");
    EXPECT_EQ(copies(), std::vector<std::string>{});
}

TEST_F(SetterEdit, AFailedEditorSavesNothing)
{
    Outcome o = edit("printf 'data = /new\\n' >\"$1\"; exit 3\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "voksetconf: the editor " + editor_ + " ended with status 3; nothing was saved\n");
    EXPECT_EQ(read_file(file_), "data = /old\n");
    EXPECT_EQ(copies(), std::vector<std::string>{});
}

TEST_F(SetterEdit, KeepsTheCopyWhenTheFileChangedMeanwhile)
{
    Outcome o = edit("printf 'data = /mine\\n' >\"$1\"; printf 'logs = NO\\n' >>'" + file_ + "'\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(read_file(file_), "data = /old\nlogs = NO\n");
    std::vector<std::string> kept = copies();
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_TRUE(kept[0].starts_with("vok.conf.edit.")) << kept[0];
    EXPECT_EQ(read_file(tmp_ + "/" + kept[0]), "data = /mine\n");
    EXPECT_EQ(o.err, "voksetconf: another program changed " + file_ +
                         " while it was edited; it was not "
                         "overwritten, and the edited copy is kept as " +
                         tmp_ + "/" + kept[0] + "\n");
    struct stat st {};
    stat((tmp_ + "/" + kept[0]).c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0600U);
}

TEST_F(SetterEdit, ASignalRemovesTheCopy)
{
    // The editor's parent is the shell that runs it, or voksetconf itself
    // where the shell runs its last command in its own place.
    Outcome o = edit("p=$PPID; [ \"$(cat /proc/$p/comm)\" = sh ] && p=$(awk '{print $4}' /proc/$p/stat)\n"
                     "printf 'data = /new\\n' >\"$1\"; kill -TERM $p; sleep 1\n");
    EXPECT_EQ(o.status, 128 + SIGTERM);
    EXPECT_EQ(read_file(file_), "data = /old\n");
    EXPECT_EQ(copies(), std::vector<std::string>{});
}

} // namespace
