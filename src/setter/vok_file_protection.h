// Internal to the programs: what protects a file besides its bytes (owner,
// group, mode, POSIX ACL, extended attributes such as an SELinux label, and
// inode flags), carried from a file to the new file that replaces it.
#ifndef VOK_FILE_PROTECTION_H
#define VOK_FILE_PROTECTION_H

#include <sys/stat.h>

#include <string>

// The inode flags of fd (see chattr(1)), or none where the file system has
// none.
int vok_inode_flags(int fd);

// Gives the empty new file to the inode flags of the file from (such as
// no-dump or no-copy-on-write), before anything is written, since some take
// effect only on an empty file.  False with a message in why.
bool vok_copy_inode_flags(int from, int to, std::string &why);

// Gives the new file to the owner, group and mode of the file from (its
// status old), then its extended attributes, the POSIX ACL among them,
// and drops those that it inherited and from does not have.  Refuses a
// result whose mode is not old's exactly (the system clears a set-group-ID
// bit that a process without CAP_FSETID gives a file of a group it is not
// in).  False with a message in why.
bool vok_copy_protection(int from, const struct stat &old, int to, std::string &why);

#endif
