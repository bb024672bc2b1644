// Internal to the setter: the file as it was read before a change.
#ifndef VOK_OLD_FILE_H
#define VOK_OLD_FILE_H

#include "vok_fd.h"
#include "vok_resolved.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

// The file as it was read.
struct VokOldFile {
    bool exists = false;
    VokFd fd; // open for reading, to copy its protection from
    struct stat st {};
    std::string text;
};

// The largest file that is taken for a configuration (a million entries
// take about 25 MB): anything larger is refused before it is read.
constexpr long long vok_max_file_size = 64LL * 1024 * 1024;

// Opens the resolved name without following a link, and only if it is a
// regular file (nothing else is opened at all), and reads it whole if it
// may be changed (vok_root_may_change) and is no larger than
// vok_max_file_size.  A lease of another process on it is waited for up
// to seconds.  A name that does not exist is an old file that does not
// exist.  False with a message in why.
bool vok_read_old_file(const VokResolved &file, VokOldFile &old, int seconds, std::string &why);

#endif
