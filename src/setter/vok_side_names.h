// Internal to the setter: the names of the files it keeps beside the file
// it changes, its lock file and its temporary files.
#ifndef VOK_SIDE_NAMES_H
#define VOK_SIDE_NAMES_H

#include <string>
#include <string_view>

// ".NAME.lock": the lock file of the file named name.
std::string vok_lock_name(const std::string &name);

// ".NAME.PID.ATTEMPT.TIME.tmp": a name beside the file that nothing uses
// yet, for the moment between the new file getting a name and taking the
// file's.
std::string vok_temporary_name(const std::string &name, unsigned attempt);

// True for a name that vok_temporary_name can make for name.
bool vok_is_temporary_name(std::string_view entry, const std::string &name);

#endif
