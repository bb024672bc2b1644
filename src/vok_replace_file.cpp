// Replacing a file that others read: written beside it, flushed, renamed
// over it, the directory synced; a failure leaves the old file and no other.

#include "vok_replace_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// A file descriptor, closed on every way out.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { reset(-1); }
    void reset(int fd)
    {
        if (fd_ >= 0) {
            int saved = errno;
            close(fd_);
            errno = saved;
        }
        fd_ = fd;
    }
    int get() const { return fd_; }

private:
    int fd_;
};

std::string directory_of(const std::string &file)
{
    std::string::size_type slash = file.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

std::string name_of(const std::string &file)
{
    std::string::size_type slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// The signals that end a process and can be held back while the file is
// being replaced.
class HoldSignals {
public:
    HoldSignals()
    {
        sigset_t hold;
        sigemptyset(&hold);
        for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXFSZ})
            sigaddset(&hold, s);
        sigprocmask(SIG_BLOCK, &hold, &before_);
    }
    HoldSignals(const HoldSignals &) = delete;
    HoldSignals &operator=(const HoldSignals &) = delete;
    ~HoldSignals()
    {
        int saved = errno;
        sigprocmask(SIG_SETMASK, &before_, nullptr);
        errno = saved;
    }

private:
    sigset_t before_;
};

bool write_all(int fd, const std::string &contents)
{
    const char *p = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// A name beside the file that nothing uses yet, for the moment between the
// temporary file getting a name and taking the file's.
std::string temporary_name(const std::string &name, unsigned attempt)
{
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.%lx", static_cast<long>(getpid()), attempt,
                  static_cast<unsigned long>(std::time(nullptr)));
    return "." + name + suffix + ".tmp";
}

bool fix_mode_and_owner(int fd, const struct stat *old)
{
    mode_t mode = old != nullptr ? old->st_mode & 07777 : 0644;
    if (fchmod(fd, mode) != 0)
        return false;
    if (old == nullptr)
        return true;
    struct stat now;
    if (fstat(fd, &now) != 0)
        return false;
    if ((now.st_uid != old->st_uid || now.st_gid != old->st_gid) && fchown(fd, old->st_uid, old->st_gid) != 0)
        return false;
    // Changing the owner may clear set-id bits.
    return fchmod(fd, mode) == 0;
}

// Gives the unnamed file fd a name in the directory; false with errno.
bool name_unnamed(int fd, int dir, const std::string &name, std::string &tmp)
{
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        tmp = temporary_name(name, attempt);
        // Naming by the descriptor itself needs a capability that a user
        // lacks (ENOENT then); the link in /proc needs none.
        if (linkat(fd, "", dir, tmp.c_str(), AT_EMPTY_PATH) == 0 ||
            (errno == ENOENT && linkat(AT_FDCWD, proc, dir, tmp.c_str(), AT_SYMLINK_FOLLOW) == 0))
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

} // namespace

bool vok_resolve_target(const std::string &path, std::string &target)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return false;
        target = path;
        return true;
    }
    if (!S_ISLNK(st.st_mode)) {
        target = path;
        return true;
    }
    char *resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return false;
    target = resolved;
    std::free(resolved);
    return true;
}

VokDirLock::~VokDirLock()
{
    if (fd_ >= 0)
        close(fd_);
}

bool VokDirLock::lock(const std::string &file, int seconds)
{
    fd_ = open(directory_of(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        return false;
    const struct timespec pause = {0, 10 * 1000 * 1000};
    for (long waited = 0; waited <= seconds * 100L; ++waited) {
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        nanosleep(&pause, nullptr);
    }
    errno = EWOULDBLOCK;
    return false;
}

bool vok_replace_file(const std::string &target, const std::string &contents, const struct stat *old)
{
    HoldSignals hold;
    Fd dir(open(directory_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return false;
    std::string name = name_of(target);

    // An unnamed file leaves nothing behind whatever happens before it is
    // named; where the file system has none, a named one is removed again.
    std::string tmp;
    bool named = false;
    Fd fd(openat(dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return false;
        for (unsigned attempt = 0; attempt < 100 && !named; ++attempt) {
            tmp = temporary_name(name, attempt);
            int f = openat(dir.get(), tmp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
            if (f < 0 && errno != EEXIST)
                return false;
            if (f >= 0) {
                fd.reset(f);
                named = true;
            }
        }
        if (!named)
            return false;
    }
    auto give_up = [&] {
        int saved = errno;
        if (named)
            unlinkat(dir.get(), tmp.c_str(), 0);
        errno = saved;
        return false;
    };

    if (!write_all(fd.get(), contents) || !fix_mode_and_owner(fd.get(), old) || fsync(fd.get()) != 0)
        return give_up();
    if (!named) {
        if (!name_unnamed(fd.get(), dir.get(), name, tmp))
            return false;
        named = true;
    }
    if (renameat(dir.get(), tmp.c_str(), dir.get(), name.c_str()) != 0)
        return give_up();
    // The rename is on disk only once the directory is.
    return fsync(dir.get()) == 0;
}
