// Internal to the programs: a path resolved once, one component at a time
// through directory descriptors, so that every later step works in the
// directory that was reached, whatever is renamed meanwhile.  As root, no
// step may let a user other than root decide which file is reached
// (vok_root_policy.h).
#ifndef VOK_RESOLVE_PATH_H
#define VOK_RESOLVE_PATH_H

#include "vok_resolved.h"

#include <string>

// Walks path: links are read and followed by hand, each step is taken from
// the descriptor of the step before; the kernel's own links in /proc are
// followed where they lead, not where their text says.  A file that does
// not exist yet is fine when its directory does, unless a link names it;
// one that exists must be a regular file, which is decided without opening
// it.  False with a message in why that names the component and says what
// is wrong.
bool vok_resolve_path(const std::string &path, VokResolved &out, std::string &why);

#endif
