// How the setter's messages name files, their kinds, owners and modes.

#include "vok_file_messages.h"

#include <sys/stat.h>

#include <cstdio>

// Turns the raw numbers of a file's status into words for messages, each function from its
// argument alone.
std::string vok_owner_name(uid_t uid) { return uid == 0 ? "root" : "user " + std::to_string(uid); }

std::string vok_mode_text(mode_t mode)
{
    char octal[16];
    // The mask drops the file type, and set-id and sticky bits stay: 0100644 gives "0644", 0104755
    // gives "4755".
    std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode & 07777));
    return octal;
}

const char *vok_file_kind(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG:
        return "a regular file";
    case S_IFDIR:
        return "a directory";
    case S_IFLNK:
        return "a symbolic link";
    case S_IFIFO:
        return "a FIFO";
    case S_IFSOCK:
        return "a socket";
    case S_IFCHR:
        return "a character device";
    case S_IFBLK:
        return "a block device";
    default:
        return "of an unknown kind";
    }
}
