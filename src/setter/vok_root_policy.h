// Internal to the setter: which files root changes.  As root, no user
// other than root may decide through a link, a directory or a file of
// theirs which file is written.
#ifndef VOK_ROOT_POLICY_H
#define VOK_ROOT_POLICY_H

#include "vok_resolved.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

// True when, for a process run as root, a step from something that user
// from owns to something that user to owns could let a user other than
// root choose where the step leads.
inline bool vok_unsafe_step(uid_t from, uid_t to) { return from != 0 && from != to; }

// Whether root may change the resolved file, whose status is st (null when
// it does not exist yet), now that it is open: the name may have been
// bound to another file since the walk, so its steps are checked again;
// another user's file in a directory that others may write may have been
// put there by any of them (the case the kernel's fs.protected_regular
// refuses for opens that create); and a file root creates in a directory
// of another user's would be refused by the next run.  Always true for
// other users.  False with a message in why.
bool vok_root_may_change(const VokResolved &file, const struct stat *st, std::string &why);

#endif
