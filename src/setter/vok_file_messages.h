// Internal to the setter: how its messages name files, their kinds, owners
// and modes, and the error of the last call.
#ifndef VOK_FILE_MESSAGES_H
#define VOK_FILE_MESSAGES_H

#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <string>

// A name in a directory, as a path for messages ("" for the working
// directory gives the name alone).
inline std::string vok_joined(const std::string &dir, const std::string &name)
{
    if (dir.empty())
        return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// "a FIFO", "a socket", "a character device", ...
const char *vok_file_kind(mode_t mode);

// "root" or "user N".
std::string vok_owner_name(uid_t uid);

// A file's permission bits as "0644".
std::string vok_mode_text(mode_t mode);

// What errno says, as strerror words it.
inline std::string vok_errno_text() { return std::strerror(errno); }

#endif
