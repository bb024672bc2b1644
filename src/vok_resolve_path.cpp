// Resolving a path once, through directory descriptors, and refusing, as
// root, the steps through which another user could choose the file.

#include "vok_resolve_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int max_links = 40; // as the kernel allows

std::string joined(const std::string &dir, const std::string &name)
{
    if (dir.empty())
        return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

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

    // Refuses the step to component, owned by owner, when the one who chose
    // it could have chosen otherwise.
    bool step_allowed(const std::string &component, uid_t owner)
    {
        if (!as_root || !vok_unsafe_step(chooser, owner))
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
};

} // namespace

bool vok_unsafe_step(uid_t from, uid_t to) { return from != 0 && from != to; }

std::string vok_owner_name(uid_t uid) { return uid == 0 ? "root" : "user " + std::to_string(uid); }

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
    std::string name;
    for (;;) {
        name = first_component(todo);
        bool last = only_slashes(todo);
        if (name.empty() || (last && !todo.empty()) || (last && (name == "." || name == ".."))) {
            why = "cannot change " + path + ": it is a directory";
            return false;
        }
        std::string shown = joined(w.at_path, name);
        if (name == ".")
            continue;
        int flags = O_PATH | O_NOFOLLOW | O_CLOEXEC | (name == ".." ? O_DIRECTORY : 0);
        VokFd fd(openat(w.at.get(), name.c_str(), flags));
        if (!fd.valid()) {
            if (errno != ENOENT || !last)
                return w.fail(shown);
            if (named_by_link) {
                why = "cannot change " + path + ": its link leads to " + shown + ", which does not exist";
                return false;
            }
            break;
        }
        struct stat st;
        if (fstat(fd.get(), &st) != 0)
            return w.fail(shown);
        if (S_ISLNK(st.st_mode)) {
            if (!w.step_allowed(shown, st.st_uid))
                return false;
            if (++links > max_links) {
                errno = ELOOP;
                return w.fail(path);
            }
            char target[4096];
            ssize_t n = readlinkat(fd.get(), "", target, sizeof target);
            if (n < 0 || static_cast<std::size_t>(n) == sizeof target) {
                if (n >= 0)
                    errno = ENAMETOOLONG;
                return w.fail(shown);
            }
            // The link's owner chose its target.
            uid_t link_owner = st.st_uid;
            std::string link_what = "the link " + shown;
            if (n == 0) {
                errno = ENOENT;
                return w.fail(shown);
            }
            if (target[0] == '/' && !w.start_at("/", "/"))
                return false;
            w.chooser = link_owner;
            w.chooser_what = link_what;
            if (target[0] == '/' && !w.step_allowed("/", w.at_owner))
                return false;
            todo = std::string(target, static_cast<std::size_t>(n)) + (todo.empty() ? "" : "/" + todo);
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
        if (!last) {
            errno = ENOTDIR;
            return w.fail(shown);
        }
        if (!w.step_allowed(shown, st.st_uid))
            return false;
        out.exists = true;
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
    return true;
}
