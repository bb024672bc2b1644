// Internal to the programs: replacing a file that others read, in the
// directory that was resolved for it, so that a reader sees the old file
// or the new one and never a half, and a failure leaves the old file as it
// was with all its protection.
#ifndef VOK_REPLACE_FILE_H
#define VOK_REPLACE_FILE_H

#include "vok_fd.h"
#include "vok_resolve_path.h"

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

// An exclusive lock on a directory, which outlives the renames of the
// files in it, held while the object lives; the kernel drops it when the
// process dies.
class VokDirLock {
public:
    VokDirLock() = default;
    VokDirLock(const VokDirLock &) = delete;
    VokDirLock &operator=(const VokDirLock &) = delete;

    // Waits up to seconds for the lock; false with errno (EWOULDBLOCK when
    // another process kept it all that time).
    bool lock(int dir, int seconds);

private:
    VokFd fd_;
};

// The file as it was read.
struct VokOldFile {
    bool exists = false;
    VokFd fd; // open for reading, to copy its protection from
    struct stat st {};
    std::string text;
};

// Opens the resolved name without following a link and without waiting on
// a FIFO or a device, and reads it whole if it is a regular file that may
// be changed.  A name that does not exist is an old file that does not
// exist.  False with a message in why.
bool vok_read_old_file(const VokResolved &file, VokOldFile &old, std::string &why);

// Removes the temporary files beside name that only a run killed between
// naming its new file and renaming it can have left.  Called with the
// directory's lock held, so that no live run's file is among them.
void vok_remove_stale_temporaries(int dir, const std::string &name);

enum class VokReplaced {
    done,              // the new file is in place and on disk
    changed_meanwhile, // the old file changed since it was read: nothing was done
    failed,            // nothing was changed; why says what failed
    unconfirmed,       // the new file is in place, but the directory's sync failed
};

// Writes the pieces, one after the other, to a new file beside the old
// one, gives it the old file's owner, mode, ACL, extended attributes and
// inode flags (a new file gets the mode that the umask and the directory
// give it), flushes it, checks that the old file is still the one that was
// read, renames the new one over it and syncs the directory.  Signals that
// can be held wait until this is over.
VokReplaced vok_replace_file(const VokResolved &file, const VokOldFile &old,
                             const std::vector<std::string_view> &pieces, std::string &why);

#endif
