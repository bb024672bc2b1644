// Opening the inode that was checked, and nothing else.

#include "vok_open_regular.h"

#include "vok_wait.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr int read_flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The open of a file on which another process holds a lease fails at once
// with O_NONBLOCK, instead of waiting for the kernel's lease-break time.
VokOpened failed_open() { return errno == EWOULDBLOCK ? VokOpened::busy : VokOpened::failed; }

// What was opened must be the inode that was checked.
VokOpened checked(VokFd &fd, const struct stat &st)
{
    struct stat now;
    if (fstat(fd.get(), &now) != 0)
        return VokOpened::failed;
    if (vok_same_inode(now, st))
        return VokOpened::file;
    fd.reset(-1);
    errno = ESTALE;
    return VokOpened::failed;
}

} // namespace

int vok_open_proc_fds()
{
    int fd = open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct statfs fs;
    if (fd >= 0 && fstatfs(fd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC)
        return fd;
    VokFd closed(fd);
    errno = ENOENT;
    return -1;
}

namespace {

VokOpened open_once(int dir, const std::string &name, VokFd &fd, struct stat &st)
{
    VokFd where(openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!where.valid())
        return errno == ENOENT ? VokOpened::missing : VokOpened::failed;
    if (fstat(where.get(), &st) != 0)
        return VokOpened::failed;
    if (!S_ISREG(st.st_mode))
        return VokOpened::not_regular;
    // The inode that was looked at, opened through the kernel's /proc;
    // without it, by its name again.
    VokFd fds(vok_open_proc_fds());
    if (fds.valid()) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", where.get());
        fd.reset(openat(fds.get(), number, read_flags));
    } else {
        fd.reset(openat(dir, name.c_str(), read_flags | O_NOFOLLOW));
    }
    if (!fd.valid())
        return failed_open();
    return checked(fd, st);
}

} // namespace

VokOpened vok_open_regular(int dir, const std::string &name, VokFd &fd, struct stat &st, double until)
{
    for (;;) {
        VokOpened opened = open_once(dir, name, fd, st);
        if (opened != VokOpened::busy || vok_seconds_now() >= until)
            return opened;
        vok_pause_ms(10);
    }
}

std::string vok_lease_held(int seconds)
{
    return "another process holds a lease on it (F_SETLEASE) and kept it for " + std::to_string(seconds) + " seconds";
}
