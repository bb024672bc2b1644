// Internal to the setter: a file's place as the walk of its path reached
// it, which every later step works in.
#ifndef VOK_RESOLVED_H
#define VOK_RESOLVED_H

#include "vok_fd.h"
#include "vok_file_messages.h"

#include <sys/types.h>

#include <string>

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

#endif
