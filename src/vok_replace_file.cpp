// Replacing a file that others read: written beside it in the directory
// that was resolved, dressed in the old file's protection, flushed,
// renamed over it, the directory synced; a failure leaves the old file and
// no other.

#include "vok_replace_file.h"

#include "vok_file_protection.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Every signal that can be held waits while the file is replaced, so that
// nothing but SIGKILL ends the process between naming the new file and
// the rename.
class HoldSignals {
public:
    HoldSignals()
    {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &before_);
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

std::string errno_text() { return std::strerror(errno); }

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A name beside the file that nothing uses yet, for the moment between
// the new file getting a name and taking the file's:
// ".NAME.PID.ATTEMPT.TIME.tmp".
std::string temporary_name(const std::string &name, unsigned attempt)
{
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.%lx", static_cast<long>(getpid()), attempt,
                  static_cast<unsigned long>(std::time(nullptr)));
    return "." + name + suffix + ".tmp";
}

bool digits(std::string_view s, bool hex)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (hex && c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// True for a name that temporary_name can make for name.
bool is_temporary_name(std::string_view entry, const std::string &name)
{
    std::string head = "." + name + ".";
    if (entry.size() <= head.size() + 4 || entry.substr(0, head.size()) != head ||
        entry.substr(entry.size() - 4) != ".tmp")
        return false;
    std::string_view middle = entry.substr(head.size(), entry.size() - head.size() - 4);
    std::size_t a = middle.find('.'), b = middle.find('.', a == std::string_view::npos ? a : a + 1);
    if (a == std::string_view::npos || b == std::string_view::npos)
        return false;
    return digits(middle.substr(0, a), false) && digits(middle.substr(a + 1, b - a - 1), false) &&
           digits(middle.substr(b + 1), true);
}

// The new file, unnamed where the file system allows, else under a
// temporary name that is removed again unless it took the file's.
class NewFile {
public:
    NewFile(int dir, const std::string &name) : dir_(dir), name_(name) {}
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;
    ~NewFile() { remove(); }

    // Creates the file; mode as for open(2).  False with errno.
    bool create(bool named, mode_t mode)
    {
        if (!named) {
            fd_.reset(openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
            if (fd_.valid() || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
                return fd_.valid();
        }
        // The name is known before the file has it, so that nothing can
        // fail between the two and leave it unknown.
        for (unsigned attempt = 0; attempt < 100; ++attempt) {
            tmp_ = temporary_name(name_, attempt);
            fd_.reset(openat(dir_, tmp_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode));
            if (fd_.valid())
                return true;
            tmp_.clear();
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    // Gives an unnamed file its temporary name.  False with errno; EPERM
    // when this system gives no way to name it.
    bool name()
    {
        if (!tmp_.empty())
            return true;
        char proc[64];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd_.get());
        for (unsigned attempt = 0; attempt < 100; ++attempt) {
            tmp_ = temporary_name(name_, attempt);
            // Naming by the descriptor itself needs a capability that a
            // user lacks (ENOENT then); the link in /proc needs none, but
            // needs /proc.
            if (linkat(fd_.get(), "", dir_, tmp_.c_str(), AT_EMPTY_PATH) == 0 ||
                (errno == ENOENT && linkat(AT_FDCWD, proc, dir_, tmp_.c_str(), AT_SYMLINK_FOLLOW) == 0))
                return true;
            tmp_.clear();
            if (errno == ENOENT || errno == EACCES)
                errno = EPERM;
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    bool rename_over()
    {
        if (renameat(dir_, tmp_.c_str(), dir_, name_.c_str()) != 0)
            return false;
        tmp_.clear();
        return true;
    }

    void remove()
    {
        if (tmp_.empty())
            return;
        int saved = errno;
        unlinkat(dir_, tmp_.c_str(), 0);
        errno = saved;
        tmp_.clear();
    }

    int fd() const { return fd_.get(); }

private:
    int dir_;
    const std::string &name_;
    VokFd fd_;
    std::string tmp_;
};

bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Whether the name still holds the file that was read (or still none).
bool unchanged(const VokResolved &file, const VokOldFile &old)
{
    struct stat now;
    if (fstatat(file.dir.get(), file.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT && !old.exists;
    return old.exists && same_file(now, old.st);
}

// Writes and dresses the new file and flushes it; false with a message.
bool prepare(NewFile &fresh, bool named, const VokOldFile &old, const std::vector<std::string_view> &pieces,
             std::string &why)
{
    // A new file gets what the umask or the directory's default ACL give;
    // a replacement starts private and is given the old file's mode.
    if (!fresh.create(named, old.exists ? 0600 : 0666)) {
        why = errno_text();
        return false;
    }
    if (old.exists && !vok_copy_inode_flags(old.fd.get(), fresh.fd(), why))
        return false;
    for (std::string_view piece : pieces)
        if (!write_all(fresh.fd(), piece)) {
            why = errno_text();
            return false;
        }
    if (old.exists && !vok_copy_protection(old.fd.get(), old.st, fresh.fd(), why))
        return false;
    if (fsync(fresh.fd()) != 0) {
        why = errno_text();
        return false;
    }
    return true;
}

} // namespace

bool VokDirLock::lock(int dir, int seconds)
{
    fd_.reset(openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd_.valid())
        return false;
    const struct timespec pause = {0, 10L * 1000 * 1000};
    for (long waited = 0; waited <= seconds * 100L; ++waited) {
        if (flock(fd_.get(), LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        nanosleep(&pause, nullptr);
    }
    errno = EWOULDBLOCK;
    return false;
}

bool vok_read_old_file(const VokResolved &file, VokOldFile &old, std::string &why)
{
    std::string shown = file.shown();
    old = VokOldFile{};
    old.fd.reset(openat(file.dir.get(), file.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!old.fd.valid()) {
        if (errno == ENOENT)
            return true;
        why = errno == ELOOP ? shown + " became a symbolic link after it was resolved"
                             : "cannot read " + shown + ": " + errno_text();
        return false;
    }
    if (fstat(old.fd.get(), &old.st) != 0) {
        why = "cannot read " + shown + ": " + errno_text();
        return false;
    }
    if (!S_ISREG(old.st.st_mode)) {
        why = shown + " is not a regular file";
        return false;
    }
    // The name may have been bound to another file since it was resolved:
    // the steps to the file that was opened are checked again.
    struct stat dir;
    if (geteuid() == 0) {
        if (fstat(file.dir.get(), &dir) != 0) {
            why = "cannot read the directory " + file.dir_path + ": " + errno_text();
            return false;
        }
        uid_t chooser = vok_unsafe_step(dir.st_uid, old.st.st_uid) ? dir.st_uid : file.chooser;
        if (vok_unsafe_step(chooser, old.st.st_uid)) {
            why = "refusing to change " + shown + ": it belongs to " + vok_owner_name(old.st.st_uid) +
                  ", but " + vok_owner_name(chooser) + " chose it, so that user could choose which file is written";
            return false;
        }
    }
    old.exists = true;
    old.text.reserve(static_cast<std::size_t>(old.st.st_size) + 1);
    char buf[65536];
    for (;;) {
        ssize_t n = read(old.fd.get(), buf, sizeof buf);
        if (n == 0)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = "cannot read " + shown + ": " + errno_text();
            return false;
        }
        old.text.append(buf, static_cast<std::size_t>(n));
    }
}

void vok_remove_stale_temporaries(int dir, const std::string &name)
{
    int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR *d = fdopendir(fd);
    if (d == nullptr) {
        close(fd);
        return;
    }
    uid_t me = geteuid();
    while (const dirent *e = readdir(d)) {
        struct stat st;
        if (is_temporary_name(e->d_name, name) && fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == me)
            unlinkat(dir, e->d_name, 0);
    }
    closedir(d);
}

VokReplaced vok_replace_file(const VokResolved &file, const VokOldFile &old,
                             const std::vector<std::string_view> &pieces, std::string &why)
{
    HoldSignals hold;
    NewFile fresh(file.dir.get(), file.name);
    if (!prepare(fresh, false, old, pieces, why))
        return VokReplaced::failed;
    if (!fresh.name()) {
        if (errno != EPERM) {
            why = errno_text();
            return VokReplaced::failed;
        }
        // No way to name an unnamed file here (no /proc, say): a named
        // temporary file instead.
        if (!prepare(fresh, true, old, pieces, why))
            return VokReplaced::failed;
    }
    // Another program may have changed the file since it was read; what
    // it wrote would be lost.
    if (!unchanged(file, old))
        return VokReplaced::changed_meanwhile;
    if (!fresh.rename_over()) {
        why = errno_text();
        return VokReplaced::failed;
    }
    if (fsync(file.dir.get()) != 0) {
        why = errno_text();
        return VokReplaced::unconfirmed;
    }
    return VokReplaced::done;
}
