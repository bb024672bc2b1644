// Carrying a file's protection to the file that replaces it.  Extended
// attributes are copied by libattr's attr_copy_fd, leaving out what the
// system's /etc/xattr.conf marks as not to be copied (attributes that only
// the kernel may write, such as security.evm), as the system's own cp and
// mv do; the POSIX ACL is the attribute system.posix_acl_access and is
// copied with them, byte for byte, so that no entry is lost on the way.

#include "vok_file_protection.h"

#include "vok_file_messages.h"

#include <attr/libattr.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The flags that chattr sets and that describe the file rather than the
// state of its blocks.  Immutable and append-only are not among them: a
// file that has either cannot be replaced at all.
constexpr int carried_flags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL | FS_NOATIME_FL |
                              FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL | FS_NOCOMP_FL | FS_PROJINHERIT_FL;

bool no_flags_here(int error) { return error == ENOTTY || error == ENOTSUP || error == EINVAL || error == ENOSYS; }

bool failed(std::string &why, const std::string &what)
{
    why = what + ": " + std::strerror(errno);
    return false;
}

// The names of fd's extended attributes; false with errno.
bool attribute_names(int fd, std::vector<std::string> &names)
{
    names.clear();
    for (;;) {
        ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        std::vector<char> list(static_cast<std::size_t>(size) + 1);
        ssize_t got = flistxattr(fd, list.data(), list.size() - 1);
        if (got < 0 && errno == ERANGE)
            continue; // grew meanwhile
        if (got < 0)
            return false;
        for (std::size_t at = 0; at < static_cast<std::size_t>(got); at += names.back().size() + 1)
            names.emplace_back(list.data() + at);
        return true;
    }
}

// Every attribute but those the system says not to copy; the ACL too,
// which libattr's own default check leaves to libacl.
int copied(const char *name, struct error_context *) { return attr_copy_action(name, nullptr) != ATTR_ACTION_SKIP; }

bool copied_by_libattr(const std::string &name) { return copied(name.c_str(), nullptr) != 0; }

} // namespace

int vok_inode_flags(int fd)
{
    int flags = 0;
    return ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? flags : 0;
}

bool vok_copy_inode_flags(int from, int to, std::string &why)
{
    int old_flags = 0, new_flags = 0;
    if (ioctl(from, FS_IOC_GETFLAGS, &old_flags) != 0) {
        if (no_flags_here(errno))
            return true;
        return failed(why, "cannot read the inode flags");
    }
    int wanted = old_flags & carried_flags;
    if (wanted == 0)
        return true;
    if (ioctl(to, FS_IOC_GETFLAGS, &new_flags) != 0)
        return failed(why, "cannot carry the inode flags");
    if ((new_flags & wanted) == wanted)
        return true;
    new_flags |= wanted;
    if (ioctl(to, FS_IOC_SETFLAGS, &new_flags) != 0)
        return failed(why, "cannot carry the inode flags");
    return true;
}

bool vok_copy_protection(int from, const struct stat &old, int to, std::string &why)
{
    mode_t mode = old.st_mode & 07777;
    struct stat now;
    if (fstat(to, &now) != 0)
        return failed(why, "cannot read the new file's status");
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && fchown(to, old.st_uid, old.st_gid) != 0)
        return failed(why, "cannot give the new file the owner " + std::to_string(old.st_uid) + ":" +
                               std::to_string(old.st_gid));
    // After the owner, which may clear set-id bits; before the ACL, whose
    // mask then becomes the group bits as it is on the old file.
    if (fchmod(to, mode) != 0)
        return failed(why, "cannot give the new file the mode " + vok_mode_text(mode));

    std::vector<std::string> old_names, new_names;
    if (!attribute_names(from, old_names))
        return failed(why, "cannot list the extended attributes");
    if (!attribute_names(to, new_names))
        return failed(why, "cannot list the new file's extended attributes");
    // What the new file inherited from its directory (a default ACL) and
    // the old one lacks would change who may do what.
    for (const std::string &name : new_names) {
        bool on_old = false;
        for (const std::string &o : old_names)
            on_old = on_old || o == name;
        if (!on_old && copied_by_libattr(name) && fremovexattr(to, name.c_str()) != 0 && errno != ENODATA)
            return failed(why, "cannot drop the inherited extended attribute " + name);
    }
    if (!old_names.empty() && attr_copy_fd("", from, "", to, copied, nullptr) != 0)
        return failed(why, "cannot carry the extended attributes");
    for (const std::string &name : old_names)
        if (copied_by_libattr(name) && fgetxattr(to, name.c_str(), nullptr, 0) < 0)
            return failed(why, "cannot carry the extended attribute " + name);

    if (fstat(to, &now) != 0)
        return failed(why, "cannot read the new file's status");
    if ((now.st_mode & 07777) != mode) {
        errno = EPERM;
        return failed(why, "the new file's mode would be " + vok_mode_text(now.st_mode) + ", not the old one's " +
                               vok_mode_text(mode));
    }
    return true;
}
