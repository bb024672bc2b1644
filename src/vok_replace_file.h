// Internal to the programs: replacing a file that others read, so that a
// reader sees the old file or the new one and never a half, and a failure
// leaves the old file as it was.
#ifndef VOK_REPLACE_FILE_H
#define VOK_REPLACE_FILE_H

#include <sys/stat.h>

#include <string>

// The file that a change of path must replace: path itself, or the file its
// symbolic links lead to, so that the links stay.  False with errno when a
// link leads nowhere or the path cannot be resolved.
bool vok_resolve_target(const std::string &path, std::string &target);

// An exclusive lock on the directory of a file, which outlives the renames
// of the files in it, held while the object lives; the kernel drops it when
// the process dies.
class VokDirLock {
public:
    VokDirLock() = default;
    VokDirLock(const VokDirLock &) = delete;
    VokDirLock &operator=(const VokDirLock &) = delete;
    ~VokDirLock();

    // Waits up to seconds for the lock; false with errno (EWOULDBLOCK when
    // another process kept it all that time).
    bool lock(const std::string &file, int seconds);

private:
    int fd_ = -1;
};

// Writes contents beside target in its directory, flushes it to disk, gives
// it the mode, owner and group of old (or mode 0644 when old is null, for a
// file that does not exist yet), renames it over target and syncs the
// directory.  On failure the old file stays, no temporary file is left, and
// the result is false with errno.  Signals that end the process wait until
// the file has been replaced or the attempt given up.
bool vok_replace_file(const std::string &target, const std::string &contents, const struct stat *old);

#endif
