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
    busy,        // another process held a lease on it all the time it was waited for
    failed,      // errno says why
};

// Opens a name in a directory for reading, without following a link, only
// when it is a regular file: the kind is taken from a descriptor that opens
// nothing (O_PATH), and what is then opened for reading is that same inode
// (device and inode compared), so that the open of a device (which on a
// serial port raises DTR) never runs.  A lease of another process on it is
// waited for up to a moment on the clock of vok_seconds_now(), not for the
// kernel's lease-break time: busy after that.  The status is of what stands
// there, whatever it is.
VokOpened vok_open_regular(int dir, const std::string &name, VokFd &fd, struct stat &st, double until);

// Why an open stayed busy for so many seconds, for messages: "another
// process holds a lease on it ...".
std::string vok_lease_held(int seconds);

// Whether two statuses are of one inode.
inline bool vok_same_inode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

#endif
