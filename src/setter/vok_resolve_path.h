// Internal to the programs: a path resolved once, one component at a time
// through directory descriptors, so that every later step works in the
// directory that was reached, whatever is renamed meanwhile.  As root, no
// user other than root may decide through a link or a directory of theirs
// which file is reached.
#ifndef VOK_RESOLVE_PATH_H
#define VOK_RESOLVE_PATH_H

#include "vok_fd.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

// A name in a directory, as a path for messages ("" for the working
// directory gives the name alone).
inline std::string vok_joined(const std::string &dir, const std::string &name)
{
    if (dir.empty())
        return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

struct VokResolved {
    VokFd dir;            // the file's directory, open for reading
    std::string dir_path; // that directory as it was reached, for messages
    std::string name;     // the file's name in it
    uid_t chooser = 0;    // who chose the name: the directory's owner, or the last link's

    // The path of a file of this name beside it, as it was reached, for
    // messages.
    std::string beside(const std::string &other) const { return vok_joined(dir_path, other); }
    // The file's path as it was reached, for messages.
    std::string shown() const { return beside(name); }
};

// Walks path: links are read and followed by hand, each step is taken from
// the descriptor of the step before; the kernel's own links in /proc are
// followed where they lead, not where their text says.  A file that does
// not exist yet is fine when its directory does, unless a link names it;
// one that exists must be a regular file, which is decided without opening
// it.  False with a message in why that names the component and says what
// is wrong.
bool vok_resolve_path(const std::string &path, VokResolved &out, std::string &why);

// "a FIFO", "a socket", "a character device", ... for messages.
const char *vok_file_kind(mode_t mode);

// Whether root may change the resolved file, whose status is st (null when
// it does not exist yet), now that it is open: the name may have been
// bound to another file since the walk, so its steps are checked again;
// another user's file in a directory that others may write may have been
// put there by any of them (the case the kernel's fs.protected_regular
// refuses for opens that create); and a file root creates in a directory
// of another user's would be refused by the next run.  Always true for
// other users.  False with a message in why.
bool vok_root_may_change(const VokResolved &file, const struct stat *st, std::string &why);

// "root" or "user N", for messages.
std::string vok_owner_name(uid_t uid);

// A file's permission bits as "0644", for messages.
std::string vok_mode_text(mode_t mode);

#endif
