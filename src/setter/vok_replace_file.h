// Internal to the setter: replacing a file that others read, in the
// directory that was resolved for it, so that a reader sees the old file
// or the new one and never a half, and a failure leaves the old file as it
// was with all its protection.
#ifndef VOK_REPLACE_FILE_H
#define VOK_REPLACE_FILE_H

#include "vok_old_file.h"
#include "vok_resolved.h"

#include <string>
#include <string_view>
#include <vector>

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

#endif
