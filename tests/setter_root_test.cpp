// voksetconf run by root: which files it may be led to through other users'
// links and directories, and that a replaced file keeps every part of its
// protection (owner, mode, ACL, extended attributes, inode flags).  These
// tests need root, and the protection tests a file system that has all of
// it: an ext4 image mounted on a loop device.  Elsewhere they skip, saying
// why.

#include "process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string setter = VOKSETCONF;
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

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A scratch directory owned by root, removed with what is in it.
class RootScratch {
public:
    RootScratch()
    {
        char name[] = "/tmp/vok-root-XXXXXX";
        dir_ = mkdtemp(name);
        chmod(dir_.c_str(), 0755);
    }
    ~RootScratch() { shell("rm -rf " + dir_); }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    const std::string &dir() const { return dir_; }

private:
    std::string dir_;
};

#define REQUIRE_ROOT()                                                                                               \
    do {                                                                                                             \
        if (geteuid() != 0)                                                                                          \
            GTEST_SKIP() << "needs root, to own files as another user and to act as root on them";                 \
    } while (0)

// What a case builds under the scratch directory before the run: each
// step one of "dir NAME UID", "file NAME UID TEXT", "link NAME UID TARGET"
// ("@" in a target stands for the scratch directory).
struct Step {
    std::string kind, name;
    uid_t uid;
    std::string arg;
};

struct ChaseCase {
    const char *name;
    std::vector<Step> tree;
    std::string file;   // given to -f, under the scratch directory
    std::string reached; // the file that must be changed, or "" for a refusal
    std::string err;    // the message of a refusal; "@" is the scratch directory
};

void PrintTo(const ChaseCase &c, std::ostream *os) { *os << c.name; }

std::string with_scratch(const std::string &s, const std::string &dir)
{
    std::string out;
    for (char c : s)
        out += c == '@' ? dir : std::string(1, c);
    return out;
}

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
              "to root, so that user could choose which file is written\n"}
), [](const testing::TestParamInfo<ChaseCase> &info) { return std::string(info.param.name); });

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
        Shell made = shell("truncate -s 16M " + dir_ + "/image && mkfs.ext4 -q -F " + dir_ + "/image && mkdir " +
                           dir_ + "/mnt && mount -o loop,acl,user_xattr " + dir_ + "/image " + dir_ + "/mnt");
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
