// Internal to the setter: whether a rename can put a new file in the old
// one's place, said before anything is written.
#ifndef VOK_REPLACEABLE_H
#define VOK_REPLACEABLE_H

#include "vok_old_file.h"
#include "vok_resolved.h"

#include <string>

// Whether the resolved directory lets the file be replaced: this user may
// create a file in it, and it is neither immutable nor append-only.  False
// with a message in why.
bool vok_directory_allows_replacing(const VokResolved &file, std::string &why);

// Whether a rename can replace the old file (not immutable or append-only,
// not a mount point), else why not; a file that does not exist can be made.
// What a dry run checks too, so that it fails where the change would.
bool vok_replaceable(const VokResolved &file, const VokOldFile &old, std::string &why);

// Whether the old file is a mount point (a file bind-mounted in place, as
// containers have), which no rename can replace.
bool vok_is_mount_point(const VokResolved &file, const VokOldFile &old);

// The inode flag of a file or a directory that keeps any rename from
// replacing it or a file in it, as a message names it, or null.
const char *vok_flag_against_replacing(int fd);

// Why a rename failed with EBUSY: the old file is a mount point.
extern const char vok_mount_point_text[];

#endif
