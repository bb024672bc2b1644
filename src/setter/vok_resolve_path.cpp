// Resolving a path once, through directory descriptors, and refusing, as
// root, the steps through which another user could choose the file.

#include "vok_resolve_path.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// True when, for a process run as root, a step from something that user
// from owns to something that user to owns could let a user other than
// root choose where the step leads.
bool unsafe_step(uid_t from, uid_t to) { return from != 0 && from != to; }

constexpr int max_links = 40; // as the kernel allows

// Splits the first component off todo; the rest stays in todo.
std::string first_component(std::string &todo)
{
    std::size_t start = todo.find_first_not_of('/');
    if (start == std::string::npos) {
        todo.clear();
        return "";
    }
    std::size_t end = todo.find('/', start);
    std::string name = todo.substr(start, end == std::string::npos ? std::string::npos : end - start);
    todo.erase(0, end == std::string::npos ? todo.size() : end);
    return name;
}

bool only_slashes(const std::string &s) { return s.find_first_not_of('/') == std::string::npos; }

// A link of /proc (a process's root, its working directory, its open
// files) leads where the kernel says; its text may name another place
// altogether, such as "/" for the root of a container.
bool on_proc(int fd)
{
    struct statfs fs;
    return fstatfs(fd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// The state of the walk: where it stands, how that was reached, and who
// chose the next step.
struct Walk {
    Walk(const std::string &p, std::string &w) : path(p), why(w) {}

    const std::string &path;
    std::string &why;
    bool as_root = geteuid() == 0;
    VokFd at;
    std::string at_path;
    uid_t at_owner = 0;
    uid_t chooser = 0;
    std::string chooser_what; // "the directory X" or "the link X"

    bool fail(const std::string &component)
    {
        why = "cannot reach " + path + ": " + component + ": " + std::strerror(errno);
        return false;
    }

    bool refuse(const std::string &what)
    {
        why = "cannot change " + path + ": " + what;
        return false;
    }

    // Refuses the step to component, owned by owner, when the one who chose
    // it could have chosen otherwise.
    bool step_allowed(const std::string &component, uid_t owner)
    {
        if (!as_root || !unsafe_step(chooser, owner))
            return true;
        why = "refusing to change " + path + ": " + chooser_what + " belongs to " + vok_owner_name(chooser) +
              " but " + component + " to " + vok_owner_name(owner) +
              ", so that user could choose which file is written";
        return false;
    }

    // The directory the walk stands in, as a message names it.
    std::string at_shown() const { return at_path.empty() ? "." : at_path; }

    bool start_at(const char *dir, const std::string &shown)
    {
        at.reset(open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC));
        at_path = shown;
        struct stat st;
        if (!at.valid() || fstat(at.get(), &st) != 0)
            return fail(at_shown());
        chooser = at_owner = st.st_uid;
        chooser_what = "the directory " + at_shown();
        return true;
    }

    bool enter(VokFd dir, const std::string &shown, const struct stat &st)
    {
        if (!step_allowed(shown, st.st_uid))
            return false;
        at = std::move(dir);
        at_path = shown;
        chooser = at_owner = st.st_uid;
        chooser_what = "the directory " + shown;
        return true;
    }

    // The link's owner chose where it leads.
    void chosen_by_link(const std::string &shown, uid_t owner)
    {
        chooser = owner;
        chooser_what = "the link " + shown;
    }

    // Goes where a link of /proc leads, which the kernel alone knows: a
    // directory is entered; a file cannot be replaced, since its directory
    // is not known.
    bool through_kernel_link(const std::string &name, const std::string &shown, uid_t owner, bool last)
    {
        VokFd target(openat(at.get(), name.c_str(), O_PATH | O_CLOEXEC));
        struct stat st;
        if (!target.valid() || fstat(target.get(), &st) != 0)
            return fail(shown);
        chosen_by_link(shown, owner);
        if (S_ISDIR(st.st_mode))
            return enter(std::move(target), shown, st);
        if (!last) {
            errno = ENOTDIR;
            return fail(shown);
        }
        return refuse(shown + " is a link of the kernel's to an open file, whose directory, where a new file "
                              "must take its place, cannot be known: give the file's own path");
    }

    // Follows the link fd, named name, whose status is st: its text goes in
    // front of what is left to walk.
    bool through_link(const VokFd &fd, const std::string &name, const std::string &shown, const struct stat &st,
                      std::string &todo, bool last)
    {
        if (on_proc(fd.get()))
            return through_kernel_link(name, shown, st.st_uid, last);
        char target[4096];
        ssize_t n = readlinkat(fd.get(), "", target, sizeof target);
        if (n < 0 || static_cast<std::size_t>(n) == sizeof target) {
            if (n >= 0)
                errno = ENAMETOOLONG;
            return fail(shown);
        }
        if (n == 0) {
            errno = ENOENT;
            return fail(shown);
        }
        if (target[0] == '/' && !start_at("/", "/"))
            return false;
        chosen_by_link(shown, st.st_uid);
        if (target[0] == '/' && !step_allowed("/", at_owner))
            return false;
        todo = std::string(target, static_cast<std::size_t>(n)) + (todo.empty() ? "" : "/" + todo);
        return true;
    }
};

// Whether a user named in the group database is someone other than owner
// and root; a name that is no user is taken for someone else.
bool is_someone_else(const char *name, uid_t owner)
{
    std::vector<char> buf(16384);
    struct passwd pw, *found = nullptr;
    return getpwnam_r(name, &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr ||
           (found->pw_uid != owner && found->pw_uid != 0);
}

// Whether a user other than owner and root is in the group gid: as a
// member that the group lists, or by having it as their own group.
bool group_has_someone_else(gid_t gid, uid_t owner)
{
    std::vector<char> buf(16384);
    struct group gr, *found = nullptr;
    int err;
    while ((err = getgrgid_r(gid, &gr, buf.data(), buf.size(), &found)) == ERANGE && buf.size() < (1u << 24))
        buf.resize(buf.size() * 2);
    if (err != 0)
        return true;
    for (char **member = found != nullptr ? found->gr_mem : nullptr; member != nullptr && *member != nullptr; ++member)
        if (is_someone_else(*member, owner))
            return true;
    bool someone = false;
    setpwent();
    while (const struct passwd *pw = getpwent())
        if (pw->pw_gid == gid && pw->pw_uid != owner && pw->pw_uid != 0) {
            someone = true;
            break;
        }
    endpwent();
    return someone;
}

// Whether a user other than owner and root may create or rename files in
// the directory: anyone, where others may write it; where only its group
// may, a member of the group other than owner (none in a user-private
// group).
bool others_may_write(const struct stat &dir, uid_t owner)
{
    if ((dir.st_mode & S_IWOTH) != 0)
        return true;
    return (dir.st_mode & S_IWGRP) != 0 && group_has_someone_else(dir.st_gid, owner);
}

} // namespace

std::string vok_owner_name(uid_t uid) { return uid == 0 ? "root" : "user " + std::to_string(uid); }

std::string vok_mode_text(mode_t mode)
{
    char octal[16];
    std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode & 07777));
    return octal;
}

const char *vok_file_kind(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG:
        return "a regular file";
    case S_IFDIR:
        return "a directory";
    case S_IFLNK:
        return "a symbolic link";
    case S_IFIFO:
        return "a FIFO";
    case S_IFSOCK:
        return "a socket";
    case S_IFCHR:
        return "a character device";
    case S_IFBLK:
        return "a block device";
    default:
        return "of an unknown kind";
    }
}

bool vok_resolve_path(const std::string &path, VokResolved &out, std::string &why)
{
    Walk w(path, why);
    if (path.empty()) {
        why = "cannot reach the file: the path is empty";
        return false;
    }
    std::string todo = path;
    if (!w.start_at(path[0] == '/' ? "/" : ".", path[0] == '/' ? "/" : ""))
        return false;
    int links = 0;
    bool named_by_link = false;
    bool exists = false; // the name stands in the directory
    std::string name;
    struct stat st {};
    for (;;) {
        name = first_component(todo);
        bool last = only_slashes(todo);
        if (name.empty() || (last && (name == "." || name == "..")))
            return w.refuse("it is a directory");
        // A "/" after the last name asks for a directory.
        bool directory_wanted = last && !todo.empty();
        std::string shown = vok_joined(w.at_path, name);
        if (name == ".")
            continue;
        int flags = O_PATH | O_NOFOLLOW | O_CLOEXEC | (name == ".." ? O_DIRECTORY : 0);
        VokFd fd(openat(w.at.get(), name.c_str(), flags));
        if (!fd.valid()) {
            if (errno != ENOENT || !last)
                return w.fail(shown);
            if (directory_wanted)
                return w.refuse(shown + " does not exist, and a path that ends with \"/\" names a directory");
            if (named_by_link)
                return w.refuse("its link leads to " + shown + ", which does not exist");
            break;
        }
        if (fstat(fd.get(), &st) != 0)
            return w.fail(shown);
        if (S_ISLNK(st.st_mode)) {
            if (!w.step_allowed(shown, st.st_uid))
                return false;
            if (++links > max_links) {
                errno = ELOOP;
                return w.fail(path);
            }
            if (!w.through_link(fd, name, shown, st, todo, last))
                return false;
            // Once a link named the file, whatever its target leads to
            // was named by it.
            named_by_link = named_by_link || last;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (!w.enter(std::move(fd), shown, st))
                return false;
            continue;
        }
        if (!last || directory_wanted) {
            errno = ENOTDIR;
            return last ? w.refuse(shown + " is not a directory") : w.fail(shown);
        }
        // Decided from the status alone: opening a device runs its driver.
        if (!S_ISREG(st.st_mode))
            return w.refuse(std::string(shown == path ? "it" : shown) + " is not a regular file but " +
                            vok_file_kind(st.st_mode));
        if (!w.step_allowed(shown, st.st_uid))
            return false;
        exists = true;
        break;
    }
    // The name is opened from here on by later steps; the directory is
    // opened for reading, which a lock and a sync need.
    out.dir.reset(openat(w.at.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!out.dir.valid())
        return w.fail(w.at_shown());
    out.dir_path = w.at_shown();
    out.name = name;
    out.chooser = w.chooser;
    // Said now, before anything is locked or written, and again once the
    // file is open.
    return vok_root_may_change(out, exists ? &st : nullptr, why);
}

bool vok_root_may_change(const VokResolved &file, const struct stat *st, std::string &why)
{
    if (geteuid() != 0)
        return true;
    struct stat dir;
    if (fstat(file.dir.get(), &dir) != 0) {
        why = "cannot read the directory " + file.dir_path + ": " + std::strerror(errno);
        return false;
    }
    std::string shown = file.shown();
    if (st == nullptr) {
        if (dir.st_uid == 0)
            return true;
        why = "refusing to create " + shown + " as root: the directory " + file.dir_path + " belongs to " +
              vok_owner_name(dir.st_uid) + ", and a file of root's there would be refused by the next change; " +
              "create it as that user";
        return false;
    }
    uid_t owner = st->st_uid;
    uid_t chooser = unsafe_step(dir.st_uid, owner) ? dir.st_uid : file.chooser;
    if (unsafe_step(chooser, owner)) {
        why = "refusing to change " + shown + ": it belongs to " + vok_owner_name(owner) + ", but " +
              vok_owner_name(chooser) + " chose it, so that user could choose which file is written";
        return false;
    }
    if (owner != 0 && others_may_write(dir, owner)) {
        why = "refusing to change " + shown + ": it belongs to " + vok_owner_name(owner) + ", and the directory " +
              file.dir_path + " (of " + vok_owner_name(dir.st_uid) + ", mode " + vok_mode_text(dir.st_mode) +
              ") may be written by users other than " + vok_owner_name(owner) +
              " and root, so any of them could have put it there";
        return false;
    }
    return true;
}
