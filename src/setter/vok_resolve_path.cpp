// Resolving a path once, through directory descriptors, and refusing, as
// root, the steps through which another user could choose the file.

#include "vok_resolve_path.h"

#include "vok_file_messages.h"
#include "vok_root_policy.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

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
    explicit Walk(std::string p) : path(std::move(p)) {}

    std::string path;
    std::string why; // what failed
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
        if (!as_root || !vok_unsafe_step(chooser, owner))
            return true;
        why = "refusing to change " + path + ": " + chooser_what + " belongs to " + vok_owner_name(chooser) + " but " +
              component + " to " + vok_owner_name(owner) + ", so that user could choose which file is written";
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

// The walk itself; false with a message in w.why.
bool walk_to(Walk &w, VokResolved &out)
{
    const std::string &path = w.path;
    if (path.empty()) {
        w.why = "cannot reach the file: the path is empty";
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
    return vok_root_may_change(out, exists ? &st : nullptr, w.why);
}

} // namespace

bool vok_resolve_path(const std::string &path, VokResolved &out, std::string &why)
{
    Walk w(path);
    if (walk_to(w, out))
        return true;
    why = std::move(w.why);
    return false;
}
