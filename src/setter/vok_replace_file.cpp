// Replacing a file that others read: written beside it in the directory
// that was resolved, dressed in the old file's protection, flushed,
// renamed over it, the directory synced; a failure leaves the old file and
// no other.

#include "vok_replace_file.h"

#include "vok_file_protection.h"
#include "vok_open_regular.h"
#include "vok_side_names.h"
#include "vok_wait.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <linux/fs.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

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

// The new file, unnamed where the file system allows, else under a
// temporary name that is removed again unless it took the file's.
class NewFile {
public:
    NewFile(int dir, std::string name) : dir_(dir), name_(std::move(name)) {}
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
            tmp_ = vok_temporary_name(name_, attempt);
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
        for (unsigned attempt = 0; attempt < 100; ++attempt) {
            tmp_ = vok_temporary_name(name_, attempt);
            if (link_as_tmp())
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
    // Links the unnamed file as tmp_.  Naming by the descriptor itself
    // needs a capability that a user lacks (ENOENT then); its link in the
    // kernel's /proc needs none, and what that named must be this file.
    bool link_as_tmp()
    {
        if (linkat(fd_.get(), "", dir_, tmp_.c_str(), AT_EMPTY_PATH) == 0)
            return true;
        if (errno != ENOENT)
            return false;
        VokFd fds(vok_open_proc_fds());
        char number[16];
        std::snprintf(number, sizeof number, "%d", fd_.get());
        if (!fds.valid() || linkat(fds.get(), number, dir_, tmp_.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return false;
        struct stat named, mine;
        if (fstatat(dir_, tmp_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd_.get(), &mine) == 0 &&
            vok_same_inode(named, mine))
            return true;
        unlinkat(dir_, tmp_.c_str(), 0);
        errno = EPERM;
        return false;
    }

    int dir_;
    std::string name_;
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

// The mount a descriptor is on, as the kernel numbers mounts: from statx
// where the kernel says (since Linux 5.8), else from a file handle; false
// where neither tells.  The device number does not tell: an overlay gives
// its files the devices of the layers they come from.
bool mount_of(int fd, std::uint64_t &id)
{
    struct statx sx {};
    // (A mount id is never 0: an emulator that passes the mask on but not
    // the id, as qemu's user mode does, is asked the other way.)
    if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &sx) == 0 &&
        (sx.stx_mask & STATX_MNT_ID) != 0 && sx.stx_mnt_id != 0) {
        id = sx.stx_mnt_id;
        return true;
    }
    alignas(file_handle) unsigned char buf[sizeof(file_handle) + MAX_HANDLE_SZ];
    auto *handle = reinterpret_cast<file_handle *>(buf);
    handle->handle_bytes = MAX_HANDLE_SZ;
    int mount = 0;
    // The mount is reported even when the handle does not fit.
    if (name_to_handle_at(fd, "", handle, &mount, AT_EMPTY_PATH) != 0 && errno != EOVERFLOW)
        return false;
    id = static_cast<std::uint64_t>(mount);
    return true;
}

// A file mounted over the name (a bind mount, as containers get their
// files) is on another mount than its directory.  Where that cannot be
// told, the rename says so itself (EBUSY), before anything is changed.
bool is_mount_point(int dir, int fd)
{
    std::uint64_t dir_mount = 0, file_mount = 0;
    return mount_of(dir, dir_mount) && mount_of(fd, file_mount) && dir_mount != file_mount;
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

} // namespace

bool vok_replaceable(const VokResolved &file, const VokOldFile &old, std::string &why)
{
    if (!old.exists)
        return true;
    if (const char *flag = flag_against_replacing(old.fd.get())) {
        why = std::string("it is ") + flag + ", so it cannot be replaced";
        return false;
    }
    if (is_mount_point(file.dir.get(), old.fd.get())) {
        why = mount_point_text;
        return false;
    }
    return true;
}

namespace {

// Whether the file holds exactly bytes at offset at.
bool file_holds(int fd, off_t at, std::string_view bytes)
{
    char buf[65536];
    while (!bytes.empty()) {
        ssize_t n = pread(fd, buf, std::min(sizeof buf, bytes.size()), at);
        if (n <= 0 || bytes.compare(0, static_cast<std::size_t>(n), buf, static_cast<std::size_t>(n)) != 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        at += n;
    }
    return true;
}

// What of the old file the new one holds: the text that was read, and
// what was carried over after it from what another program appended.
// Only what is still an append to exactly that is carried, and it goes at
// the end of the new file as it is then, never over what a program that
// opened the new file meanwhile appended to it.
class Carry {
public:
    Carry(const VokOldFile &old, int to) : old_(old), to_(to) {}

    // Carries what was appended since the last round; false with a
    // message in why when it could not be written.
    bool round(std::string &why)
    {
        if (rewritten_)
            return true;
        struct stat now;
        if (fstat(old_.fd.get(), &now) != 0)
            return failed(why);
        auto held = static_cast<off_t>(old_.text.size() + carried_.size());
        if (now.st_size < held)
            rewritten_ = true;
        if (now.st_size <= held)
            return true;
        if (!file_holds(old_.fd.get(), 0, old_.text) ||
            !file_holds(old_.fd.get(), static_cast<off_t>(old_.text.size()), carried_)) {
            rewritten_ = true;
            return true;
        }
        std::string more(static_cast<std::size_t>(now.st_size - held), '\0');
        ssize_t n = pread(old_.fd.get(), more.data(), more.size(), held);
        if (n < 0)
            return failed(why);
        more.resize(static_cast<std::size_t>(n));
        if (!appending_ && fcntl(to_, F_SETFL, fcntl(to_, F_GETFL) | O_APPEND) != 0)
            return failed(why);
        appending_ = true;
        if (!write_all(to_, more) || fsync(to_) != 0)
            return failed(why);
        carried_ += more;
        return true;
    }

    // Whether another program wrote to the old file other than by
    // appending, so that what it wrote is in no file now.
    bool rewritten() const { return rewritten_; }

private:
    static bool failed(std::string &why)
    {
        why = "what another program appended to the old file meanwhile could not be carried over: " + errno_text();
        return false;
    }

    const VokOldFile &old_;
    int to_;
    std::string carried_;
    bool appending_ = false, rewritten_ = false;
};

enum class Writers { none, some, unknown };

// Whether another process has the old file open for writing: the kernel
// refuses a read lease then.  Unknown where this user may not take one (a
// file of another user's, without CAP_LEASE) or the file system has none.
Writers writers_of(int fd)
{
    if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        fcntl(fd, F_SETLEASE, F_UNLCK);
        return Writers::none;
    }
    return errno == EAGAIN ? Writers::some : Writers::unknown;
}

// A program that opened the old file before the rename may append to it a
// little after: what it writes is carried over until it has closed the
// file (for a second at most), or, where that cannot be told, for a few
// milliseconds more.
bool carry_until_no_writer(const VokOldFile &old, Carry &carry, std::string &why)
{
    for (int waited = 0; waited < 1000; ++waited) {
        Writers w = writers_of(old.fd.get());
        if (!carry.round(why))
            return false;
        if (w == Writers::none || carry.rewritten())
            return true;
        if (w == Writers::unknown && waited >= 10)
            return true;
        vok_pause_ms(1);
    }
    return true;
}

} // namespace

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

bool vok_read_old_file(const VokResolved &file, VokOldFile &old, int seconds, std::string &why)
{
    std::string shown = file.shown();
    old = VokOldFile{};
    switch (vok_open_regular(file.dir.get(), file.name, old.fd, old.st, vok_seconds_now() + seconds)) {
    case VokOpened::missing:
        return vok_root_may_change(file, nullptr, why);
    case VokOpened::not_regular:
        why = S_ISLNK(old.st.st_mode) ? shown + " became a symbolic link after it was resolved"
                                      : shown + " is not a regular file but " + vok_file_kind(old.st.st_mode);
        return false;
    case VokOpened::failed:
        why = "cannot read " + shown + ": " + errno_text();
        return false;
    case VokOpened::busy:
        why = "cannot read " + shown + ": " + vok_lease_held(seconds);
        return false;
    case VokOpened::file:
        break;
    }
    if (old.st.st_size > vok_max_file_size) {
        why = "refusing to change " + shown + ": it is " + std::to_string(old.st.st_size) +
              " bytes long, and a configuration file is at most " + std::to_string(vok_max_file_size) + " bytes";
        return false;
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
        if (vok_is_temporary_name(e->d_name, name) && fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode))
            unlinkat(dir, e->d_name, 0);
    }
    closedir(d);
}

VokReplaced vok_replace_file(const VokResolved &file, const VokOldFile &old,
                             const std::vector<std::string_view> &pieces, std::string &why)
{
    if (!vok_replaceable(file, old, why))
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
    Carry carry(old, fresh.fd());
    if (old.exists && !carry.round(why))
        return VokReplaced::unconfirmed;
    if (fsync(file.dir.get()) != 0) {
        why = "syncing its directory failed: " + errno_text() + "; the change may not survive a crash of the system";
        return VokReplaced::unconfirmed;
    }
    if (old.exists && !carry_until_no_writer(old, carry, why))
        return VokReplaced::unconfirmed;
    if (carry.rewritten()) {
        why = "another program rewrote the old file in the instant it was replaced, and what it wrote there is "
              "not in the new one";
        return VokReplaced::unconfirmed;
    }
    return VokReplaced::done;
}

bool vok_is_mount_point(const VokResolved &file, const VokOldFile &old)
{
    return old.exists && is_mount_point(file.dir.get(), old.fd.get());
}

VokReplaced vok_write_in_place(const VokResolved &file, const VokOldFile &old,
                               const std::vector<std::string_view> &pieces, int seconds, std::string &why)
{
    if (const char *flag = flag_against_replacing(old.fd.get())) {
        why = std::string("it is ") + flag + ", so it cannot be written";
        return VokReplaced::failed;
    }
    VokFd fd(openat(file.dir.get(), file.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (!fd.valid() || fstat(fd.get(), &st) != 0) {
        why = "cannot open it for writing: " + errno_text();
        return VokReplaced::failed;
    }
    if (!vok_same_inode(st, old.st))
        return VokReplaced::changed_meanwhile;
    // Writers in place take turns through an flock of the file itself: no
    // lock file can be made beside it.
    double until = vok_seconds_now() + seconds;
    while (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            why = "cannot lock it: " + errno_text();
            return VokReplaced::failed;
        }
        if (vok_seconds_now() >= until) {
            why = "it was locked by another process for " + std::to_string(seconds) + " seconds";
            return VokReplaced::failed;
        }
        vok_pause_ms(10);
    }
    if (fstat(fd.get(), &st) != 0 || static_cast<std::size_t>(st.st_size) != old.text.size() ||
        !file_holds(old.fd.get(), 0, old.text))
        return VokReplaced::changed_meanwhile;
    off_t at = 0;
    for (std::string_view piece : pieces) {
        while (!piece.empty()) {
            ssize_t n = pwrite(fd.get(), piece.data(), piece.size(), at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                why = (at == 0 ? "cannot write it: " : "writing it in place failed after " + std::to_string(at) +
                                                           " bytes, and it may now hold part of the change: ") +
                      errno_text();
                return at == 0 ? VokReplaced::failed : VokReplaced::unconfirmed;
            }
            piece.remove_prefix(static_cast<std::size_t>(n));
            at += n;
        }
    }
    if (ftruncate(fd.get(), at) != 0) {
        why = "it was written in place, but cutting it to its new length failed, and it may hold some of its old "
              "end: " + errno_text();
        return VokReplaced::unconfirmed;
    }
    if (fsync(fd.get()) != 0) {
        why = "it was written in place, but flushing it failed: " + errno_text();
        return VokReplaced::unconfirmed;
    }
    return VokReplaced::done;
}
