// voksetconf run by root: which files it may be led to through other users'
// links and directories, and that a replaced file keeps every part of its
// protection (owner, mode, ACL, extended attributes, inode flags).  These
// tests need root, and the protection tests a file system that has all of
// it: an ext4 image mounted on a loop device.  Elsewhere they skip, saying
// why.

#include "process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string setter = VOKSETCONF;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VOK_SANITIZED_BUILD
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(VOK_SANITIZED_BUILD)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
constexpr uid_t user = 65534; // nobody

// The output of a shell command, and whether it succeeded.
struct Shell {
    bool ok;
    std::string out;
};

Shell shell(const std::string &command)
{
    Shell r{false, ""};
    std::FILE *p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr)
        return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    r.ok = pclose(p) == 0;
    return r;
}

std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct stat status_of(const std::string &path)
{
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
}

// A scratch directory owned by root that others may enter.
class RootScratch : public ScratchDir {
public:
    RootScratch() : ScratchDir(0755) {}
};

#define REQUIRE_ROOT()                                                                                                 \
    do {                                                                                                               \
        if (geteuid() != 0)                                                                                            \
            GTEST_SKIP() << "needs root, to own files as another user and to act as root on them";                     \
    } while (0)

// What a case builds under the scratch directory before the run: each
// step one of "dir NAME UID [MODE]" (0755 when none is given), "file NAME
// UID TEXT", "link NAME UID TARGET" ("@" in a target stands for the
// scratch directory).
struct Step {
    std::string kind, name;
    uid_t uid;
    std::string arg;
};

struct ChaseCase {
    const char *name;
    std::vector<Step> tree;
    std::string file;    // given to -f, under the scratch directory
    std::string reached; // the file that must be changed, or "" for a refusal
    std::string err;     // the message of a refusal; "@" is the scratch directory
};

void PrintTo(const ChaseCase &c, std::ostream *os) { *os << c.name; }

std::string with_scratch(const std::string &s, const std::string &dir) { return with_mark(s, '@', dir); }

class SetterAsRoot : public testing::TestWithParam<ChaseCase> {};

// As root, a step from a directory or link of another user to something
// that anyone else owns is refused with the component named and nothing
// written; root's own links and a user's own file in the user's own
// directory are followed and changed.
TEST_P(SetterAsRoot, FollowsOnlySafeSteps)
{
    REQUIRE_ROOT();
    const ChaseCase &c = GetParam();
    RootScratch s;
    for (const Step &st : c.tree) {
        std::string p = s.path(st.name);
        if (st.kind == "dir")
            ASSERT_EQ(mkdir(p.c_str(), 0755), 0) << p;
        else if (st.kind == "file")
            write_file(p, st.arg);
        else
            ASSERT_EQ(symlink(with_scratch(st.arg, s.dir()).c_str(), p.c_str()), 0) << p;
        ASSERT_EQ(lchown(p.c_str(), st.uid, st.uid), 0) << p;
        if (st.kind == "dir" && !st.arg.empty()) {
            ASSERT_EQ(chmod(p.c_str(), static_cast<mode_t>(std::stoul(st.arg, nullptr, 8))), 0) << p;
        }
    }
    Shell before = shell("cd " + s.dir() + " && find . -printf '%p %U %s\\n' | sort && cat $(find . -type f | sort)");
    Outcome o = run_program(setter, {{"-f", s.path(c.file), "data", "/new"}, {}, ""});
    Shell after = shell("cd " + s.dir() + " && find . -printf '%p %U %s\\n' | sort && cat $(find . -type f | sort)");
    if (c.reached.empty()) {
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, with_scratch(c.err, s.dir()));
        EXPECT_EQ(after.out, before.out) << "something was written";
        return;
    }
    EXPECT_EQ(o.status, 0) << o.err;
    std::ifstream in(s.path(c.reached));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "data = /new\n");
    struct stat st;
    ASSERT_EQ(stat(s.path(c.reached).c_str(), &st), 0);
    for (const Step &step : c.tree) {
        if (step.name == c.reached) {
            EXPECT_EQ(st.st_uid, step.uid) << "the owner changed";
        }
    }
}

const std::string old_text = "data = /old\n";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Chase, SetterAsRoot, testing::Values(
    ChaseCase{"UsersOwnFileInUsersDirectory", {{"dir", "u", user, ""}, {"file", "u/vok.conf", user, old_text}},
              "u/vok.conf", "u/vok.conf", ""},
    ChaseCase{"RootsLinkToUsersFile",
              {{"dir", "u", user, ""}, {"file", "u/vok.conf", user, old_text}, {"link", "vok.conf", 0, "u/vok.conf"}},
              "vok.conf", "u/vok.conf", ""},
    ChaseCase{"UsersLinkToUsersOwnFile",
              {{"dir", "u", user, ""}, {"file", "u/vok.conf", user, old_text}, {"link", "u/l.conf", user, "vok.conf"}},
              "u/l.conf", "u/vok.conf", ""},
    ChaseCase{"RootsFileInUsersDirectory", {{"dir", "u", user, ""}, {"file", "u/vok.conf", 0, old_text}},
              "u/vok.conf", "",
              "voksetconf: refusing to change @/u/vok.conf: the directory @/u belongs to user 65534 but @/u/vok.conf "
              "to root, so that user could choose which file is written\n"},
    ChaseCase{"UsersLinkToRootsFile", {{"file", "real.conf", 0, old_text}, {"link", "vok.conf", user, "real.conf"}},
              "vok.conf", "",
              "voksetconf: refusing to change @/vok.conf: the link @/vok.conf belongs to user 65534 but @/real.conf "
              "to root, so that user could choose which file is written\n"},
    ChaseCase{"UsersLinkUpAndOut",
              {{"dir", "etc", 0, ""}, {"file", "etc/vok.conf", 0, old_text}, {"dir", "u", user, ""},
               {"link", "u/vok.conf", user, "../etc/vok.conf"}},
              "u/vok.conf", "",
              "voksetconf: refusing to change @/u/vok.conf: the link @/u/vok.conf belongs to user 65534 but @/u/.. "
              "to root, so that user could choose which file is written\n"},
    ChaseCase{"UsersAbsoluteLink",
              {{"dir", "etc", 0, ""}, {"file", "etc/vok.conf", 0, old_text}, {"dir", "u", user, ""},
               {"link", "u/vok.conf", user, "@/etc/vok.conf"}},
              "u/vok.conf", "",
              "voksetconf: refusing to change @/u/vok.conf: the link @/u/vok.conf belongs to user 65534 but / to "
              "root, so that user could choose which file is written\n"},
    ChaseCase{"RootsDirectoryInUsersDirectory",
              {{"dir", "u", user, ""}, {"dir", "u/sub", 0, ""}, {"file", "u/sub/vok.conf", 0, old_text}},
              "u/sub/vok.conf", "",
              "voksetconf: refusing to change @/u/sub/vok.conf: the directory @/u belongs to user 65534 but @/u/sub "
              "to root, so that user could choose which file is written\n"},
    // As the kernel's fs.protected_regular refuses an open that creates,
    // in a directory that others may write, of a file that another user
    // may have put there.
    ChaseCase{"UsersFileInWorldWritableStickyDirectory",
              {{"dir", "t", 0, "1777"}, {"file", "t/vok.conf", user, old_text}}, "t/vok.conf", "",
              "voksetconf: refusing to change @/t/vok.conf: it belongs to user 65534, and the directory @/t (of root, "
              "mode 1777) may be written by users other than user 65534 and root, so any of them could have put it "
              "there\n"},
    ChaseCase{"UsersFileInGroupWritableDirectory",
              {{"dir", "g", user, "0775"}, {"file", "g/vok.conf", user, old_text}}, "g/vok.conf", "",
              "voksetconf: refusing to change @/g/vok.conf: it belongs to user 65534, and the directory @/g (of user "
              "65534, mode 0775) may be written by users other than user 65534 and root, so any of them could have "
              "put it there\n"},
    ChaseCase{"RootsFileInWorldWritableStickyDirectory",
              {{"dir", "t", 0, "1777"}, {"file", "t/vok.conf", 0, old_text}}, "t/vok.conf", "t/vok.conf", ""},
    // A file of root's in a user's directory would be refused by the next
    // run: it is not created either.
    ChaseCase{"NoFileOfRootsCreatedInUsersDirectory", {{"dir", "u", user, ""}}, "u/vok.conf", "",
              "voksetconf: refusing to create @/u/vok.conf as root: the directory @/u belongs to user 65534, and a "
              "file of root's there would be refused by the next change; create it as that user\n"},
    // A lock file that someone who may not change the file made would let
    // that user hold every change back.
    ChaseCase{"OtherUsersLockFileRefused",
              {{"dir", "t", 0, "1777"}, {"file", "t/vok.conf", 0, old_text}, {"file", "t/.vok.conf.lock", user, ""}},
              "t/vok.conf", "",
              "voksetconf: cannot change @/t/vok.conf: refusing the lock file @/t/.vok.conf.lock: it belongs to user "
              "65534, who may not change @/t/vok.conf but could hold back every change of it; remove it if no voksetconf "
              "is running on @/t/vok.conf\n"}
), [](const testing::TestParamInfo<ChaseCase> &info) { return std::string(info.param.name); });
// clang-format on

// An ext4 file system on a loop device, for ACLs, extended attributes of
// every namespace and inode flags, whatever file system /tmp is.
class Ext4 : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (geteuid() != 0) {
            skip_ = "needs root to mount an ext4 image on a loop device";
            return;
        }
        char name[] = "/tmp/vok-ext4-XXXXXX";
        dir_ = mkdtemp(name);
        Shell made = shell("truncate -s 16M " + dir_ + "/image && mkfs.ext4 -q -F " + dir_ + "/image && mkdir " + dir_ +
                           "/mnt && mount -o loop,acl,user_xattr " + dir_ + "/image " + dir_ + "/mnt");
        if (!made.ok)
            skip_ = "cannot mount an ext4 image on a loop device here: " + made.out;
        else
            mounted_ = true;
    }
    static void TearDownTestSuite()
    {
        if (mounted_)
            shell("umount " + dir_ + "/mnt");
        if (!dir_.empty())
            shell("rm -rf " + dir_);
        mounted_ = false;
    }
    void SetUp() override
    {
        if (!skip_.empty())
            GTEST_SKIP() << skip_;
        file_ = dir_ + "/mnt/vok.conf";
        shell("rm -rf " + dir_ + "/mnt/*");
        write_file(file_, "data = /old\nlogs = OK\n");
    }

    // Runs the setter on the file; the change must be made.
    void change()
    {
        Outcome o = run_program(setter, {{"-f", file_, "data", "/new"}, {}, ""});
        ASSERT_EQ(o.status, 0) << o.err;
        std::ifstream in(file_);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(text, "data = /new\nlogs = OK\n");
    }

    static mode_t mode_of(const std::string &path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    static std::string dir_;
    static std::string skip_;
    static bool mounted_;
    std::string file_;
};

std::string Ext4::dir_;
std::string Ext4::skip_;
bool Ext4::mounted_ = false;

// The group bits of a file with an ACL are its mask: copying the mode
// alone would give the group what the mask allowed the named user.
TEST_F(Ext4, KeepsTheAclAndGivesTheGroupNothing)
{
    ASSERT_EQ(chmod(file_.c_str(), 0640), 0);
    ASSERT_TRUE(shell("setfacl -m u:nobody:rw " + file_).ok);
    std::string acl = shell("getfacl -cp " + file_).out;
    mode_t mode = mode_of(file_);
    change();
    EXPECT_EQ(shell("getfacl -cp " + file_).out, acl);
    EXPECT_EQ(mode_of(file_), mode);
}

// An ACL that the directory's default gives a new file, and the old file
// did not have, is not given to the replacement.
TEST_F(Ext4, DropsAnAclInheritedFromTheDirectory)
{
    ASSERT_EQ(chmod(file_.c_str(), 0600), 0);
    ASSERT_TRUE(shell("setfacl -d -m u:nobody:rwx " + dir_ + "/mnt").ok);
    std::string acl = shell("getfacl -cp " + file_).out;
    change();
    EXPECT_EQ(shell("getfacl -cp " + file_).out, acl);
    EXPECT_EQ(mode_of(file_), 0600u);
}

TEST_F(Ext4, KeepsExtendedAttributesOfEveryNamespace)
{
    ASSERT_TRUE(shell("setfattr -n user.origin -v installer " + file_ + " && setfattr -n trusted.vok -v 1 " + file_ +
                      " && setfattr -n security.vok -v label " + file_)
                    .ok);
    std::string attributes = shell("getfattr -d -m - --absolute-names " + file_).out;
    ASSERT_NE(attributes.find("user.origin"), std::string::npos) << attributes;
    change();
    EXPECT_EQ(shell("getfattr -d -m - --absolute-names " + file_).out, attributes);
}

TEST_F(Ext4, KeepsInodeFlags)
{
    ASSERT_TRUE(shell("chattr +dA " + file_).ok);
    std::string flags = shell("lsattr " + file_).out;
    change();
    EXPECT_EQ(shell("lsattr " + file_).out, flags);
}

// What no rename can replace is said before anything is written: a
// refused run leaves no temporary file behind in a directory that keeps
// every name it is given; a dry run is refused the same.
TEST_F(Ext4, SaysWhatIsImmutableOrAppendOnly)
{
    const std::string mnt = dir_ + "/mnt";
    change(); // which leaves the lock file, as any change does
    struct Case {
        std::string target, flag, err;
    };
    for (const Case &c :
         {Case{mnt, "+a",
               "voksetconf: cannot change " + file_ + ": the directory " + mnt +
                   " is append-only (chattr +a), so no file in it can be replaced\n"},
          Case{mnt, "+i",
               "voksetconf: cannot change " + file_ + ": the directory " + mnt +
                   " is immutable (chattr +i), so no file in it can be replaced\n"},
          Case{file_, "+i",
               "voksetconf: cannot write " + file_ +
                   ": it is immutable (chattr +i), so it cannot be replaced; it was left as it was\n"},
          Case{file_, "+a",
               "voksetconf: cannot write " + file_ +
                   ": it is append-only (chattr +a), so it cannot be replaced; it was left as it was\n"}}) {
        std::string before = shell("ls -A " + mnt).out;
        ASSERT_TRUE(shell("chattr " + c.flag + " " + c.target).ok);
        Outcome o = run_program(setter, {{"-f", file_, "data", "/other"}, {}, ""});
        // A dry run finds what the change would be refused for.
        Outcome dry = run_program(setter, {{"-n", "-f", file_, "data", "/other"}, {}, ""});
        std::string after = shell("ls -A " + mnt).out;
        shell("chattr -ai " + c.target);
        EXPECT_EQ(o.status, 1) << c.target << " " << c.flag;
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(after, before) << c.target << " " << c.flag;
        EXPECT_EQ(dry.status, 1) << c.target << " " << c.flag;
        EXPECT_EQ(dry.err, c.err);
        EXPECT_EQ(dry.out, "");
    }
}

// An overlay whose layers sit on two file systems (a read-only root with
// a tmpfs above it, as a Raspberry Pi runs) gives its files the devices of
// their layers; none of them is a mount point, and each is changed: a file
// of the lower layer, the same once copied up, and a new file twice.
TEST_F(Ext4, ChangesTheFilesOfAnOverlayOnTwoFileSystems)
{
    const std::string lower = dir_ + "/mnt/lower", up = dir_ + "/up", merged = dir_ + "/merged";
    ASSERT_TRUE(shell("mkdir -p " + lower + " " + up + " " + merged).ok);
    write_file(lower + "/vok.conf", "data = /old\n");
    Shell mounted =
        shell("mount -t tmpfs tmpfs " + up + " && mkdir " + up + "/upper " + up + "/work && mount -t " +
              "overlay overlay -o lowerdir=" + lower + ",upperdir=" + up + "/upper,workdir=" + up + "/work " + merged);
    if (!mounted.ok) {
        shell("umount " + up);
        GTEST_SKIP() << "cannot mount an overlay here: " << mounted.out;
    }
    std::vector<std::string> seen;
    for (const char *file : {"vok.conf", "vok.conf", "new.conf", "new.conf"}) {
        std::string path = merged + "/" + file;
        Outcome o = run_program(setter, {{"-f", path, "data", "/" + std::to_string(seen.size())}, {}, ""});
        seen.push_back(std::to_string(o.status) + " " + o.err + file_text(path));
    }
    shell("umount " + merged + " && umount " + up);
    EXPECT_EQ(seen, (std::vector<std::string>{"0 data = /0\n", "0 data = /1\n", "0 data = /2\n", "0 data = /3\n"}));
    EXPECT_EQ(file_text(lower + "/vok.conf"), "data = /old\n") << "the lower layer was written";
}

TEST_F(Ext4, KeepsOwnerGroupAndSetGroupBit)
{
    ASSERT_EQ(chown(file_.c_str(), user, user), 0);
    ASSERT_EQ(chmod(file_.c_str(), 02640), 0);
    change();
    struct stat st;
    ASSERT_EQ(stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, user);
    EXPECT_EQ(st.st_gid, user);
    EXPECT_EQ(st.st_mode & 07777, 02640u);
}

} // namespace

namespace {

// The setter run as user nobody; false in ran when that user cannot run
// it here (the build may lie where only root can reach it).
Outcome as_user(std::vector<std::string> args, bool &ran)
{
    std::vector<std::string> with = {"--reuid=65534", "--regid=65534", "--clear-groups", setter};
    ran = run_program("/usr/bin/setpriv",
                      {{"--reuid=65534", "--regid=65534", "--clear-groups", setter, "--version"}, {}, ""})
              .status == 0;
    with.insert(with.end(), args.begin(), args.end());
    return run_program("/usr/bin/setpriv", {with, {}, ""});
}

#define REQUIRE_USER_RUN(ran)                                                                                          \
    do {                                                                                                               \
        if (!(ran))                                                                                                    \
            GTEST_SKIP() << "user nobody cannot run " << setter << " from where it was built";                         \
    } while (0)

// Root's lock file in /etc-like directories is root's, mode 0600: no
// other user can even open it, let alone hold it.  In a user's directory
// root gives the lock file it makes to that user, whose own changes must
// take it too.
TEST(SetterLock, OnlyThoseWhoMayChangeTheFileCanHoldIt)
{
    REQUIRE_ROOT();
    RootScratch s;
    write_file(s.path("vok.conf"), "data = /old\n");
    ASSERT_EQ(run_program(setter, {{"-f", s.path("vok.conf"), "data", "/new"}, {}, ""}).status, 0);
    struct stat lock = status_of(s.path(".vok.conf.lock"));
    EXPECT_EQ(lock.st_uid, 0u);
    EXPECT_EQ(lock.st_mode & 07777, 0600u);
    Shell held =
        shell("setpriv --reuid=65534 --regid=65534 --clear-groups flock -n " + s.path(".vok.conf.lock") + " true");
    EXPECT_FALSE(held.ok) << "user nobody could take root's lock";

    ASSERT_EQ(mkdir(s.path("u").c_str(), 0755), 0);
    ASSERT_EQ(chown(s.path("u").c_str(), user, user), 0);
    write_file(s.path("u/vok.conf"), "data = /old\n");
    ASSERT_EQ(chown(s.path("u/vok.conf").c_str(), user, user), 0);
    Outcome o = run_program(setter, {{"-f", s.path("u/vok.conf"), "data", "/root"}, {}, ""});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(status_of(s.path("u/.vok.conf.lock")).st_uid, user);
    bool ran = false;
    Outcome mine = as_user({"-f", s.path("u/vok.conf"), "data", "/user"}, ran);
    REQUIRE_USER_RUN(ran);
    EXPECT_EQ(mine.status, 0) << mine.err;
    EXPECT_EQ(file_text(s.path("u/vok.conf")), "data = /user\n");
}

// A lock file is one that a run made: a name planted at the lock file's
// place (a hard link to another file of root's, a file of root's moved
// there, one that others may open) is refused, and nothing about the file
// it names is changed.
TEST(SetterLock, TakesNoLockFileThatARunDidNotMake)
{
    REQUIRE_ROOT();
    RootScratch s;
    ASSERT_EQ(mkdir(s.path("u").c_str(), 0755), 0);
    ASSERT_EQ(chown(s.path("u").c_str(), user, user), 0);
    write_file(s.path("u/vok.conf"), "data = /old\n");
    ASSERT_EQ(chown(s.path("u/vok.conf").c_str(), user, user), 0);
    write_file(s.path("state.db"), "the state of another service\n");
    ASSERT_EQ(chmod(s.path("state.db").c_str(), 0664), 0);
    const std::string lock = s.path("u/.vok.conf.lock");
    const std::string remove = "; remove it if no voksetconf is running on " + s.path("u/vok.conf") + "\n";
    struct Case {
        std::string how, err;
    } cases[] = {
        {"ln " + s.path("state.db") + " " + lock,
         "voksetconf: cannot change " + s.path("u/vok.conf") + ": refusing the lock file " + lock +
             ": it has 2 names (hard links), and a lock file that voksetconf made has one" + remove},
        {"touch " + lock + " && chmod 0644 " + lock,
         "voksetconf: cannot change " + s.path("u/vok.conf") + ": refusing the lock file " + lock +
             ": its mode 0644 lets other users open it and hold back every change of " + s.path("u/vok.conf") +
             ", and a lock file that voksetconf made has mode 0600" + remove},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(shell(c.how).ok) << c.how;
        struct stat before = status_of(lock);
        Outcome o = run_program(setter, {{"-f", s.path("u/vok.conf"), "data", "/new"}, {}, ""});
        struct stat after = status_of(lock);
        EXPECT_EQ(o.status, 1) << c.how;
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(after.st_mode, before.st_mode) << c.how;
        EXPECT_EQ(after.st_uid, before.st_uid) << c.how;
        EXPECT_EQ(file_text(s.path("u/vok.conf")), "data = /old\n");
        unlink(lock.c_str());
    }
    EXPECT_EQ(status_of(s.path("state.db")).st_mode & 07777, 0664u);
    EXPECT_EQ(file_text(s.path("state.db")), "the state of another service\n");
}

// In a directory of root's that a group of operators may write, an
// operator's run on root's file fails, and takes away the lock file it
// made, which would otherwise stand in the way of root's runs.
TEST(SetterLock, ARunThatChangesNothingLeavesNoLockFile)
{
    REQUIRE_ROOT();
    RootScratch s;
    ASSERT_EQ(mkdir(s.path("g").c_str(), 0755), 0);
    ASSERT_EQ(chown(s.path("g").c_str(), 0, user), 0);
    ASSERT_EQ(chmod(s.path("g").c_str(), 02775), 0);
    write_file(s.path("g/vok.conf"), "data = /old\n");
    bool ran = false;
    Outcome operator_run = as_user({"-f", s.path("g/vok.conf"), "data", "/operator"}, ran);
    REQUIRE_USER_RUN(ran);
    EXPECT_EQ(operator_run.status, 1);
    EXPECT_EQ(access(s.path("g/.vok.conf.lock").c_str(), F_OK), -1) << "the operator's lock file stayed";
    Outcome o = run_program(setter, {{"-f", s.path("g/vok.conf"), "data", "/root"}, {}, ""});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(file_text(s.path("g/vok.conf")), "data = /root\n");
}

// A directory whose group has no one but its owner in it (a user-private
// group) lets no one else write there: root changes the owner's file.
TEST(SetterAsRoot, ChangesAUsersFileInTheUsersPrivateGroupDirectory)
{
    REQUIRE_ROOT();
    const gid_t lonely = 4242;
    if (getgrgid(lonely) != nullptr)
        GTEST_SKIP() << "group " << lonely << " exists here, and a group of nobody's was needed";
    setpwent();
    while (const struct passwd *pw = getpwent())
        if (pw->pw_gid == lonely) {
            endpwent();
            GTEST_SKIP() << "a user has group " << lonely << " as their own here";
        }
    endpwent();
    RootScratch s;
    ASSERT_EQ(mkdir(s.path("u").c_str(), 0755), 0);
    ASSERT_EQ(chown(s.path("u").c_str(), user, lonely), 0);
    ASSERT_EQ(chmod(s.path("u").c_str(), 0775), 0);
    write_file(s.path("u/vok.conf"), "data = /old\n");
    ASSERT_EQ(chown(s.path("u/vok.conf").c_str(), user, lonely), 0);
    Outcome o = run_program(setter, {{"-f", s.path("u/vok.conf"), "data", "/new"}, {}, ""});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(file_text(s.path("u/vok.conf")), "data = /new\n");
    EXPECT_EQ(status_of(s.path("u/vok.conf")).st_uid, user);
}

// Where /proc is not the kernel's (a tmpfs of anyone's making in a mount
// namespace), its "links" are not used to open the file that was checked.
TEST(SetterAsRoot, TrustsNoProcThatIsNotTheKernels)
{
    REQUIRE_ROOT();
    RootScratch s;
    write_file(s.path("secret"), "key = the secret\n");
    write_file(s.path("vok.conf"), "data = /old\n");
    std::string fake = "mount -t tmpfs tmpfs /proc && mkdir -p /proc/self/fd && for i in $(seq 3 40); do ln -s " +
                       s.path("secret") + " /proc/self/fd/$i; done";
    if (sanitized)
        GTEST_SKIP() << "the sanitizers' runtime reads its options and checks for leaks through the kernel's /proc, "
                        "which this test takes away";
    Shell r = shell("unshare --mount --propagation private sh -c '" + fake + " && exec " + setter + " -q -f " +
                    s.path("vok.conf") + " data /new'");
    if (r.out.find("unshare: ") != std::string::npos)
        GTEST_SKIP() << "cannot make a mount namespace here: " << r.out;
    EXPECT_TRUE(r.ok) << r.out;
    EXPECT_EQ(file_text(s.path("vok.conf")), "data = /new\n");
}

// A user's own file in a directory of root's cannot be replaced by that
// user, and the message says why.
TEST(SetterAsUser, SaysThatItCannotCreateAFileInTheDirectory)
{
    REQUIRE_ROOT();
    RootScratch s;
    write_file(s.path("vok.conf"), "data = /old\n");
    ASSERT_EQ(chown(s.path("vok.conf").c_str(), user, user), 0);
    bool ran = false;
    Outcome o = as_user({"-f", s.path("vok.conf"), "data", "/new"}, ran);
    REQUIRE_USER_RUN(ran);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "voksetconf: cannot change " + s.path("vok.conf") + ": the change puts a new file in the " +
                         "directory " + s.dir() +
                         " in its place, and no file can be created there: Permission denied\n");
    EXPECT_EQ(file_text(s.path("vok.conf")), "data = /old\n");
}

// --unsafe-writes: where no rename can replace the file, its bytes are
// written in place (the same inode, its mode and owner untouched); a file
// that a rename can replace is still replaced.
TEST(SetterUnsafeWrites, WritesInPlaceOnlyWhereNoRenameCan)
{
    REQUIRE_ROOT();
    RootScratch s;
    write_file(s.path("vok.conf"), "data = /old\nlogs = OK\n");
    ASSERT_EQ(chown(s.path("vok.conf").c_str(), user, user), 0);
    ino_t before = status_of(s.path("vok.conf")).st_ino;
    bool ran = false;
    Outcome o = as_user({"--unsafe-writes", "-f", s.path("vok.conf"), "data", "/new"}, ran);
    REQUIRE_USER_RUN(ran);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(file_text(s.path("vok.conf")), "data = /new\nlogs = OK\n");
    struct stat st = status_of(s.path("vok.conf"));
    EXPECT_EQ(st.st_ino, before);
    EXPECT_EQ(st.st_uid, user);
    Outcome shorter = as_user({"--unsafe-writes", "-f", s.path("vok.conf"), "--unset", "logs"}, ran);
    EXPECT_EQ(shorter.status, 0) << shorter.err;
    EXPECT_EQ(file_text(s.path("vok.conf")), "data = /new\n#logs = OK\n");
    EXPECT_EQ(s.files(), (std::vector<std::string>{"vok.conf"})) << "no lock file, no temporary";

    // Root's run in the directory it may write: replaced as ever.
    Outcome root = run_program(setter, {{"--unsafe-writes", "-f", s.path("vok.conf"), "data", "/root"}, {}, ""});
    EXPECT_EQ(root.status, 0) << root.err;
    EXPECT_NE(status_of(s.path("vok.conf")).st_ino, before);
}

// A file bind-mounted in place, as a container has its configuration: a
// mount point, which no rename replaces; with --unsafe-writes, written in
// place, so that the file it shows changes.
TEST(SetterUnsafeWrites, WritesABindMountedFileInPlace)
{
    REQUIRE_ROOT();
    RootScratch s;
    write_file(s.path("host.conf"), "data = /old\n");
    write_file(s.path("vok.conf"), "");
    std::string bind = "mount --bind " + s.path("host.conf") + " " + s.path("vok.conf");
    Shell refused = shell("unshare --mount --propagation private sh -c '" + bind + " && exec " + setter + " -f " +
                          s.path("vok.conf") + " data /new'");
    if (refused.out.find("unshare: ") != std::string::npos || refused.out.find("mount: ") != std::string::npos)
        GTEST_SKIP() << "cannot bind-mount a file in a mount namespace here: " << refused.out;
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.out.find("it is a mount point"), std::string::npos) << refused.out;
    Shell o = shell("unshare --mount --propagation private sh -c '" + bind + " && exec " + setter +
                    " --unsafe-writes -f " + s.path("vok.conf") + " data /new'");
    EXPECT_TRUE(o.ok) << o.out;
    EXPECT_EQ(file_text(s.path("host.conf")), "data = /new\n");
}

// A temporary file that a run killed before its rename left behind
// belongs to the file's owner by then; root's next run removes it all
// the same.
TEST(SetterAsRoot, RemovesTemporariesOfDeadRunsWhoeverOwnsThem)
{
    REQUIRE_ROOT();
    RootScratch s;
    write_file(s.path("vok.conf"), "data = /old\n");
    std::string stale = s.path(".vok.conf.4242.0.6b2a4b7c.tmp");
    write_file(stale, "data = /half\n");
    ASSERT_EQ(chown(stale.c_str(), user, user), 0);
    Outcome o = run_program(setter, {{"-f", s.path("vok.conf"), "data", "/new"}, {}, ""});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(access(stale.c_str(), F_OK), -1) << "the stale temporary file stayed";
}

// Without CAP_FSETID (a confined service), the system clears the
// set-group-ID bit of a file given a group root is not in: that is
// refused, not done with a narrower mode.
TEST(SetterAsRoot, RefusesAModeItCannotKeepExactly)
{
    REQUIRE_ROOT();
    RootScratch s;
    std::string file = s.path("vok.conf");
    write_file(file, "data = /old\n");
    ASSERT_EQ(chown(file.c_str(), user, user), 0);
    ASSERT_EQ(chmod(file.c_str(), 02664), 0);
    Outcome o =
        run_program("/usr/bin/setpriv",
                    {{"--bounding-set=-fsetid", "--inh-caps=-fsetid", setter, "-f", file, "data", "/new"}, {}, ""});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "voksetconf: cannot write " + file +
                         ": the new file's mode would be 0664, not the old one's "
                         "2664: Operation not permitted; it was left as it was\n");
    EXPECT_EQ(file_text(file), "data = /old\n");
    EXPECT_EQ(status_of(file).st_mode & 07777, 02664u);
}

// A file that is a mount point (a bind mount, as a container gets its
// files) cannot be replaced by a rename: said before anything is written.
TEST(SetterAsRoot, SaysThatAMountPointCannotBeReplaced)
{
    REQUIRE_ROOT();
    RootScratch s;
    std::string file = s.path("vok.conf");
    write_file(file, "data = /target\n");
    write_file(s.path("source.conf"), "data = /mounted\n");
    Shell mounted = shell("mount --bind " + s.path("source.conf") + " " + file);
    if (!mounted.ok)
        GTEST_SKIP() << "cannot bind-mount a file here: " << mounted.out;
    Outcome o = run_program(setter, {{"-f", file, "data", "/new"}, {}, ""});
    shell("umount " + file);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "voksetconf: cannot write " + file +
                         ": it is a mount point, which a new file cannot replace by "
                         "a rename; it was left as it was\n");
    EXPECT_EQ(file_text(s.path("source.conf")), "data = /mounted\n");
    EXPECT_EQ(shell("LC_ALL=C ls -A " + s.dir()).out, "source.conf\nvok.conf\n");
}

// /proc/PID/root is how the host reaches a container's files: the change
// goes to the file in the process's own mount namespace, never to the
// host's file that the link's text ("/") would name.
TEST(SetterAsRoot, FollowsProcRootWhereTheKernelLeads)
{
    REQUIRE_ROOT();
    RootScratch s;
    std::string dir = s.path("ns");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    write_file(dir + "/vok.conf", "data = /host\n");
    // The shell in the new namespace prints its process number once its
    // file is there.
    std::FILE *p = popen(("exec unshare --mount --propagation private sh -c 'mount -t tmpfs tmpfs " + dir +
                          " && echo \"data = /inside\" > " + dir + "/vok.conf && echo $$ && exec sleep 60' 2>&1")
                             .c_str(),
                         "r");
    ASSERT_NE(p, nullptr);
    char line[256] = "";
    bool got = std::fgets(line, sizeof line, p) != nullptr;
    char *end = line;
    long pid = got ? std::strtol(line, &end, 10) : 0;
    if (pid <= 0 || *end != '\n') {
        pclose(p);
        GTEST_SKIP() << "cannot make a mount namespace here: " << line;
    }
    std::string inside = "/proc/" + std::to_string(pid) + "/root" + dir + "/vok.conf";
    Outcome o = run_program(setter, {{"-f", inside, "data", "/new"}, {}, ""});
    std::string seen = file_text(inside);
    kill(static_cast<pid_t>(pid), SIGTERM);
    pclose(p);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(seen, "data = /new\n");
    EXPECT_EQ(file_text(dir + "/vok.conf"), "data = /host\n");
}

} // namespace
