// The new file: written unnamed where the file system allows, so that a
// crash leaves nothing behind, and named only for the rename.

#include "vok_new_file.h"

#include "vok_open_regular.h"
#include "vok_side_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

bool VokNewFile::create(bool named, mode_t mode)
{
    if (!named) {
        fd_.reset(openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (fd_.valid() || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
            return fd_.valid();
    }
    // The name is known before the file has it, so that nothing can fail
    // between the two and leave it unknown.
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

bool VokNewFile::name()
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

bool VokNewFile::rename_over()
{
    if (renameat(dir_, tmp_.c_str(), dir_, name_.c_str()) != 0)
        return false;
    tmp_.clear();
    return true;
}

void VokNewFile::remove()
{
    if (tmp_.empty())
        return;
    int saved = errno;
    unlinkat(dir_, tmp_.c_str(), 0);
    errno = saved;
    tmp_.clear();
}

// Naming by the descriptor itself needs a capability that a user lacks
// (ENOENT then); its link in the kernel's /proc needs none, and what that
// named must be this file.
bool VokNewFile::link_as_tmp()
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
