// Replacing a file that others read: written beside it in the directory
// that was resolved, dressed in the old file's protection, flushed,
// renamed over it, the directory synced; a failure leaves the old file and
// no other.

#include "vok_replace_file.h"

#include "vok_carry_over.h"
#include "vok_fd_io.h"
#include "vok_file_messages.h"
#include "vok_file_protection.h"
#include "vok_held_signals.h"
#include "vok_new_file.h"
#include "vok_replaceable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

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
bool prepare(VokNewFile &fresh, bool named, const VokOldFile &old, const std::vector<std::string_view> &pieces,
             std::string &why)
{
    // A new file gets what the umask or the directory's default ACL give;
    // a replacement starts private and is given the old file's mode.
    if (!fresh.create(named, old.exists ? 0600 : 0666)) {
        why = vok_errno_text();
        return false;
    }
    if (old.exists && !vok_copy_inode_flags(old.fd.get(), fresh.fd(), why))
        return false;
    for (std::string_view piece : pieces)
        if (!vok_write_all(fresh.fd(), piece)) {
            why = vok_errno_text();
            return false;
        }
    if (old.exists && !vok_copy_protection(old.fd.get(), old.st, fresh.fd(), why))
        return false;
    if (fsync(fresh.fd()) != 0) {
        why = vok_errno_text();
        return false;
    }
    return true;
}

} // namespace

VokReplaced vok_replace_file(const VokResolved &file, const VokOldFile &old,
                             const std::vector<std::string_view> &pieces, std::string &why)
{
    if (!vok_replaceable(file, old, why))
        return VokReplaced::failed;
    VokHeldSignals hold;
    VokNewFile fresh(file.dir.get(), file.name);
    if (!prepare(fresh, false, old, pieces, why))
        return VokReplaced::failed;
    if (!fresh.name()) {
        if (errno != EPERM) {
            why = vok_errno_text();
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
        why = errno == EBUSY ? vok_mount_point_text : vok_errno_text();
        return VokReplaced::failed;
    }
    VokCarried carried;
    if (old.exists && !vok_carry_round(old, fresh.fd(), carried, why))
        return VokReplaced::unconfirmed;
    if (fsync(file.dir.get()) != 0) {
        why =
            "syncing its directory failed: " + vok_errno_text() + "; the change may not survive a crash of the system";
        return VokReplaced::unconfirmed;
    }
    if (old.exists && !vok_carry_until_no_writer(old, fresh.fd(), carried, why))
        return VokReplaced::unconfirmed;
    if (carried.rewritten) {
        why = "another program rewrote the old file in the instant it was replaced, and what it wrote there is "
              "not in the new one";
        return VokReplaced::unconfirmed;
    }
    return VokReplaced::done;
}
