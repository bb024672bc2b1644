// What keeps a rename from replacing a file: an inode flag of the file or
// its directory, a directory this user cannot create a file in, a file
// mounted over the name.

#include "vok_replaceable.h"

#include "vok_file_messages.h"
#include "vok_file_protection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <linux/fs.h>

#include <cerrno>
#include <cstdint>

const char vok_mount_point_text[] = "it is a mount point, which a new file cannot replace by a rename";

namespace {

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

} // namespace

const char *vok_flag_against_replacing(int fd)
{
    int flags = vok_inode_flags(fd);
    if ((flags & FS_IMMUTABLE_FL) != 0)
        return "immutable (chattr +i)";
    return (flags & FS_APPEND_FL) != 0 ? "append-only (chattr +a)" : nullptr;
}

bool vok_replaceable(const VokResolved &file, const VokOldFile &old, std::string &why)
{
    if (!old.exists)
        return true;
    if (const char *flag = vok_flag_against_replacing(old.fd.get())) {
        why = std::string("it is ") + flag + ", so it cannot be replaced";
        return false;
    }
    if (is_mount_point(file.dir.get(), old.fd.get())) {
        why = vok_mount_point_text;
        return false;
    }
    return true;
}

bool vok_is_mount_point(const VokResolved &file, const VokOldFile &old)
{
    return old.exists && is_mount_point(file.dir.get(), old.fd.get());
}

bool vok_directory_allows_replacing(const VokResolved &file, std::string &why)
{
    int dir = file.dir.get();
    if (const char *flag = vok_flag_against_replacing(dir)) {
        why = "the directory " + file.dir_path + " is " + flag + ", so no file in it can be replaced";
        return false;
    }
    if (faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        why = "the change puts a new file in the directory " + file.dir_path +
              " in its place, and no file can be created there: " + vok_errno_text();
        return false;
    }
    return true;
}
