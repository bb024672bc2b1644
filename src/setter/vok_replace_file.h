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

// Whether the resolved directory lets the file be replaced: this user may
// create a file in it, and it is neither immutable nor append-only.  False
// with a message in why.
bool vok_directory_allows_replacing(const VokResolved &file, std::string &why);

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

// Whether a rename can replace the old file (not immutable or append-only,
// not a mount point), else why not; a file that does not exist can be made.
// What a dry run checks too, so that it fails where the change would.
bool vok_replaceable(const VokResolved &file, const VokOldFile &old, std::string &why);

// Removes the temporary files beside name that only a run killed between
// naming its new file and renaming it can have left, whoever owns them now
// (a new file is given the old one's owner before it is named).  Called
// with the file's lock held, so that no live run's file is among them.
void vok_remove_stale_temporaries(int dir, const std::string &name);

enum class VokReplaced {
    done,              // the new file is in place and on disk
    changed_meanwhile, // the old file changed since it was read: nothing was done
    failed,            // nothing was changed; why says what failed
    unconfirmed,       // the new file is in place, but why says what could not be confirmed
};

// Writes the pieces, one after the other, to a new file beside the old
// one, gives it the old file's owner, mode, ACL, extended attributes and
// inode flags (a new file gets the mode that the umask and the directory
// give it), flushes it, checks that the old file is still the one that was
// read, renames the new one over it, carries over what another program
// appended to the old file in that instant, and syncs the directory.
// Signals that can be held wait until this is over.  An immutable or
// append-only file, or one that is a mount point, which no rename can
// replace, fails before anything is written.
VokReplaced vok_replace_file(const VokResolved &file, const VokOldFile &old,
                             const std::vector<std::string_view> &pieces, std::string &why);

// Whether the old file is a mount point (a file bind-mounted in place, as
// containers have), which no rename can replace.
bool vok_is_mount_point(const VokResolved &file, const VokOldFile &old);

// Writes the pieces over the old file's own bytes, for where no rename can
// replace it (a mount point, a directory in which no file can be created):
// not atomic, since a failure or a crash in the middle leaves part of the
// new text in the file.  Under an flock of the file itself, waited for
// seconds; only the inode that was read, only when it still holds what was
// read; refused for an immutable or append-only file.
VokReplaced vok_write_in_place(const VokResolved &file, const VokOldFile &old,
                               const std::vector<std::string_view> &pieces, int seconds, std::string &why);

#endif
