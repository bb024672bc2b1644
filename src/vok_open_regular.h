// Internal to the setter: opening a file that was looked at without being
// opened, so that what is opened is exactly what was checked.
#ifndef VOK_OPEN_REGULAR_H
#define VOK_OPEN_REGULAR_H

#include "vok_fd.h"

#include <sys/stat.h>

#include <string>

// /proc/self/fd of the kernel's own procfs, open as a path; -1 with
// ENOENT where there is none, or where what stands at /proc is something
// else (a file system of anyone's choosing, whose "links" could lead
// anywhere).
int vok_open_proc_fds();

enum class VokOpened {
    file,        // open for reading
    missing,     // nothing has the name
    not_regular, // st says what stands there instead
    busy,        // another process holds a lease on it, and the kernel asked it to let go
    failed,      // errno says why
};

// Opens name in dir for reading, without following a link, only when it is
// a regular file: the kind is taken from a descriptor that opens nothing
// (O_PATH), and what is then opened for reading is that same inode (device
// and inode compared), so that the open of a device (which on a serial port
// raises DTR) never runs.  The open does not wait for a lease: it says
// busy, and the caller decides how long to try again.  st is the status of
// what stands there.
VokOpened vok_open_regular(int dir, const std::string &name, VokFd &fd, struct stat &st);

// Whether two statuses are of one inode.
inline bool vok_same_inode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

#endif
