// Internal to the setter: writing a file in place, for where no rename
// can replace it.
#ifndef VOK_WRITE_IN_PLACE_H
#define VOK_WRITE_IN_PLACE_H

#include "vok_old_file.h"
#include "vok_replace_file.h"
#include "vok_resolved.h"

#include <string>
#include <string_view>
#include <vector>

// Writes the pieces over the old file's own bytes, for where no rename can
// replace it (a mount point, a directory in which no file can be created):
// not atomic, since a failure or a crash in the middle leaves part of the
// new text in the file.  Under an flock of the file itself, waited for
// seconds; only the inode that was read, only when it still holds what was
// read; refused for an immutable or append-only file.
VokReplaced vok_write_in_place(const VokResolved &file, const VokOldFile &old,
                               const std::vector<std::string_view> &pieces, int seconds, std::string &why);

#endif
