// Internal to the programs: a path resolved once, one component at a time
// through directory descriptors, so that every later step works in the
// directory that was reached, whatever is renamed meanwhile.  As root, no
// user other than root may decide through a link or a directory of theirs
// which file is reached.
#ifndef VOK_RESOLVE_PATH_H
#define VOK_RESOLVE_PATH_H

#include "vok_fd.h"

#include <sys/types.h>

#include <string>

struct VokResolved {
    VokFd dir;            // the file's directory, open for reading
    std::string dir_path; // that directory as it was reached, for messages
    std::string name;     // the file's name in it
    bool exists = false;  // the name stands in the directory
    uid_t chooser = 0;    // who chose the name: the directory's owner, or the last link's

    // The file's path as it was reached, for messages.
    std::string shown() const { return dir_path + (dir_path.back() == '/' ? "" : "/") + name; }
};

// Walks path: links are read and followed by hand, each step is taken from
// the descriptor of the step before.  A file that does not exist yet is
// fine when its directory does, unless a link names it.  False with a
// message in why that names the component and says what is wrong.
bool vok_resolve_path(const std::string &path, VokResolved &out, std::string &why);

// True when, for a process run as root, a step from something that user
// from owns to something that user to owns could let a user other than
// root choose where the step leads.
bool vok_unsafe_step(uid_t from, uid_t to);

// "root" or "user N", for messages.
std::string vok_owner_name(uid_t uid);

#endif
