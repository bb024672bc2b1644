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

#include <linux/fs.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Every signal that can be held waits while the file is replaced, so that
// nothing but SIGKILL ends the process between naming the new file and
// the rename.  The signals of a fault in the program itself are not held:
// holding them has no defined result.  SIGXFSZ, which a write past the
// file-size limit raises, is ignored instead, so that the write fails with
// EFBIG and is reported as any other failed write.
class HoldSignals {
public:
    HoldSignals()
    {
        sigset_t held;
        sigfillset(&held);
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGXFSZ})
            sigdelset(&held, sig);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &xfsz_before_);
        sigprocmask(SIG_BLOCK, &held, &before_);
    }
    HoldSignals(const HoldSignals &) = delete;
    HoldSignals &operator=(const HoldSignals &) = delete;
    ~HoldSignals()
    {
        int saved = errno;
        sigprocmask(SIG_SETMASK, &before_, nullptr);
        sigaction(SIGXFSZ, &xfsz_before_, nullptr);
        errno = saved;
    }

private:
    sigset_t before_;
    struct sigaction xfsz_before_ {};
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

// The part of a file's name that the names of its lock and temporary
// files hold: the whole name where they fit in NAME_MAX (255 bytes) with
// it, else its head and a hash of the whole, so that a file with a long
// name can be changed too.
std::string stem_of(const std::string &name)
{
    constexpr std::size_t room = 200; // the rest of a temporary's name takes at most 46
    if (name.size() <= room)
        return name;
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (unsigned char c : name)
        hash = (hash ^ c) * 1099511628211ull;
    char hex[24];
    std::snprintf(hex, sizeof hex, "~%016llx", static_cast<unsigned long long>(hash));
    return name.substr(0, room - 17) + hex;
}

// "." + stem + suffix, built by appending (GCC 12 warns falsely of an
// overlap in the concatenation of a literal and a temporary at -O3).
std::string hidden_name(const std::string &name, const char *suffix)
{
    std::string hidden = ".";
    hidden += stem_of(name);
    hidden += suffix;
    return hidden;
}

std::string lock_name(const std::string &name) { return hidden_name(name, ".lock"); }

// A name beside the file that nothing uses yet, for the moment between
// the new file getting a name and taking the file's:
// ".NAME.PID.ATTEMPT.TIME.tmp".
std::string temporary_name(const std::string &name, unsigned attempt)
{
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.%lx.tmp", static_cast<long>(getpid()), attempt,
                  static_cast<unsigned long>(std::time(nullptr)));
    return hidden_name(name, suffix);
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
    std::string head = hidden_name(name, ".");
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

const char mount_point_text[] = "it is a mount point, which a new file cannot replace by a rename";

// The mount a descriptor is on, as the kernel numbers mounts; false where
// the file system gives no handles.
bool mount_of(int fd, int &id)
{
    alignas(file_handle) unsigned char buf[sizeof(file_handle) + MAX_HANDLE_SZ];
    auto *handle = reinterpret_cast<file_handle *>(buf);
    handle->handle_bytes = MAX_HANDLE_SZ;
    // The mount is reported even when the handle does not fit.
    return name_to_handle_at(fd, "", handle, &id, AT_EMPTY_PATH) == 0 || errno == EOVERFLOW;
}

// A file mounted over the name (a bind mount, as containers get their
// files) is on another mount than its directory.
bool is_mount_point(int dir, int fd, const struct stat &st)
{
    int dir_mount = 0, file_mount = 0;
    if (mount_of(dir, dir_mount) && mount_of(fd, file_mount))
        return dir_mount != file_mount;
    struct stat dir_st;
    return fstat(dir, &dir_st) == 0 && dir_st.st_dev != st.st_dev;
}

// The inode flag of a file or a directory that keeps any rename from
// replacing it or a file in it, as a message names it, or null.
const char *flag_against_replacing(int fd)
{
    int flags = vok_inode_flags(fd);
    if ((flags & FS_IMMUTABLE_FL) != 0)
        return "immutable (chattr +i)";
    return (flags & FS_APPEND_FL) != 0 ? "append-only (chattr +a)" : nullptr;
}

// What keeps a rename from replacing the file, said before anything is
// written.
bool replaceable(const VokResolved &file, const VokOldFile &old, std::string &why)
{
    if (const char *flag = flag_against_replacing(old.fd.get())) {
        why = std::string("it is ") + flag + ", so it cannot be replaced";
        return false;
    }
    if (is_mount_point(file.dir.get(), old.fd.get(), old.st)) {
        why = mount_point_text;
        return false;
    }
    return true;
}

// Whether the old file still begins with the text that was read, so that
// what follows it was appended.
bool kept_its_text(const VokOldFile &old)
{
    char buf[65536];
    for (std::size_t at = 0; at < old.text.size();) {
        std::size_t want = std::min(sizeof buf, old.text.size() - at);
        ssize_t n = pread(old.fd.get(), buf, want, static_cast<off_t>(at));
        if (n <= 0 || old.text.compare(at, static_cast<std::size_t>(n), buf, static_cast<std::size_t>(n)) != 0)
            return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

// Carries over to the new file, at its end, what another program appended
// to the old one after it was last checked and before the rename, so
// that it is not lost with the old file; at is how much of the old file
// the new one holds so far.  Only an old file that grew and kept the text
// that was read is carried; a few rounds, for a writer that goes on
// appending.  False with a message in why.
bool carry_appended(const VokOldFile &old, off_t &at, int to, std::string &why)
{
    auto failed = [&why] {
        why = "what another program appended to the old file meanwhile could not be carried over: " + errno_text();
        return false;
    };
    bool carried = false;
    for (int round = 0; round < 4; ++round) {
        struct stat now;
        if (fstat(old.fd.get(), &now) != 0)
            return failed();
        if (now.st_size <= at)
            break;
        if (at == static_cast<off_t>(old.text.size()) && !kept_its_text(old))
            return true;
        std::string more(static_cast<std::size_t>(now.st_size - at), '\0');
        ssize_t n = pread(old.fd.get(), more.data(), more.size(), at);
        if (n < 0)
            return failed();
        more.resize(static_cast<std::size_t>(n));
        if (!write_all(to, more))
            return failed();
        at += n;
        carried = true;
    }
    if (carried && fsync(to) != 0)
        return failed();
    return true;
}

} // namespace

bool VokLock::open_lock_file(const VokResolved &file, std::string &why)
{
    int dir = file.dir.get();
    std::string name = lock_name(file.name);
    shown_ = file.beside(name);
    struct stat st;
    bool created = false;
    for (int attempt = 0;; ++attempt) {
        VokOpened opened = vok_open_regular(dir, name, fd_, st);
        if (opened == VokOpened::file)
            break;
        if (opened == VokOpened::not_regular) {
            why = "the lock file " + shown_ + " is not a regular file but " + vok_file_kind(st.st_mode);
            return false;
        }
        if (opened == VokOpened::failed) {
            why = "cannot open the lock file " + shown_ + ": " + errno_text();
            return false;
        }
        fd_.reset(openat(dir, name.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd_.valid() || errno != EEXIST || attempt == 3) {
            if (!fd_.valid() || fstat(fd_.get(), &st) != 0) {
                why = "cannot create the lock file " + shown_ + ": " + errno_text();
                return false;
            }
            created = true;
            break;
        }
        // Another run created it meanwhile: it is opened as it stands.
    }
    struct stat dir_st;
    if (geteuid() != 0 || fstat(dir, &dir_st) != 0)
        return true;
    // As the file's: root's, or its directory's owner's, who may replace
    // the file anyway.  Root gives the one it creates in another user's
    // directory to that user, whose own runs must be able to take it.
    if (created && dir_st.st_uid != 0) {
        if (fchown(fd_.get(), dir_st.st_uid, -1) != 0) {
            why = "cannot give the lock file " + shown_ + " to " + vok_owner_name(dir_st.st_uid) + ": " + errno_text();
            return false;
        }
        st.st_uid = dir_st.st_uid;
    }
    if (st.st_uid != 0 && st.st_uid != dir_st.st_uid) {
        why = "refusing the lock file " + shown_ + ": it belongs to " + vok_owner_name(st.st_uid) +
              ", who may not change " + file.shown() + " but could hold back every change of it";
        return false;
    }
    if (st.st_uid == 0 && (st.st_mode & 077) != 0 && fchmod(fd_.get(), 0600) != 0) {
        why = "cannot make the lock file " + shown_ + " private: " + errno_text();
        return false;
    }
    return true;
}

VokLock::Result VokLock::lock(const VokResolved &file, int seconds, std::string &why)
{
    if (!open_lock_file(file, why))
        return Result::failed;
    const struct timespec pause = {0, 10L * 1000 * 1000};
    for (long waited = 0; waited <= seconds * 100L; ++waited) {
        if (flock(fd_.get(), LOCK_EX | LOCK_NB) == 0)
            return Result::locked;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            why = "cannot lock " + shown_ + ": " + errno_text();
            return Result::failed;
        }
        nanosleep(&pause, nullptr);
    }
    return Result::held;
}

bool vok_directory_allows_replacing(const VokResolved &file, std::string &why)
{
    int dir = file.dir.get();
    if (const char *flag = flag_against_replacing(dir)) {
        why = "the directory " + file.dir_path + " is " + flag + ", so no file in it can be replaced";
        return false;
    }
    if (faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        why = "the change puts a new file in the directory " + file.dir_path +
              " in its place, and no file can be created there: " + errno_text();
        return false;
    }
    return true;
}

bool vok_read_old_file(const VokResolved &file, VokOldFile &old, std::string &why)
{
    std::string shown = file.shown();
    old = VokOldFile{};
    switch (vok_open_regular(file.dir.get(), file.name, old.fd, old.st)) {
    case VokOpened::missing:
        return vok_root_may_change(file, nullptr, why);
    case VokOpened::not_regular:
        why = S_ISLNK(old.st.st_mode) ? shown + " became a symbolic link after it was resolved"
                                      : shown + " is not a regular file but " + vok_file_kind(old.st.st_mode);
        return false;
    case VokOpened::failed:
        why = "cannot read " + shown + ": " + errno_text();
        return false;
    case VokOpened::file:
        break;
    }
    if (!vok_root_may_change(file, &old.st, why))
        return false;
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
    while (const dirent *e = readdir(d)) {
        struct stat st;
        if (is_temporary_name(e->d_name, name) && fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode))
            unlinkat(dir, e->d_name, 0);
    }
    closedir(d);
}

VokReplaced vok_replace_file(const VokResolved &file, const VokOldFile &old,
                             const std::vector<std::string_view> &pieces, std::string &why)
{
    if (old.exists && !replaceable(file, old, why))
        return VokReplaced::failed;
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
        why = errno == EBUSY ? mount_point_text : errno_text();
        return VokReplaced::failed;
    }
    off_t carried = static_cast<off_t>(old.text.size());
    if (old.exists && !carry_appended(old, carried, fresh.fd(), why))
        return VokReplaced::unconfirmed;
    if (fsync(file.dir.get()) != 0) {
        why = "syncing its directory failed: " + errno_text() + "; the change may not survive a crash of the system";
        return VokReplaced::unconfirmed;
    }
    // A program that opened the old file just before the rename may write
    // to it a little after: what it wrote while the directory was synced
    // is carried over too.
    if (old.exists && !carry_appended(old, carried, fresh.fd(), why))
        return VokReplaced::unconfirmed;
    return VokReplaced::done;
}
