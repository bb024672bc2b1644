// Internal to the setter: carrying over to the new file what another
// program appended to the old one in the instant it was replaced.
#ifndef VOK_CARRY_OVER_H
#define VOK_CARRY_OVER_H

#include "vok_old_file.h"

#include <string>

// What of the old file the new one holds beyond the text that was read:
// what was carried over after it from what another program appended.
struct VokCarried {
    std::string bytes;
    bool appending = false; // the new file is open for appending
    bool rewritten = false; // another program wrote to the old file other than by appending
};

// Carries what was appended to the old file since the last round to the
// end of the new file open as to.  Only what is still an append to exactly
// what was read and carried is carried, and it goes at the end of the new
// file as it is then, never over what a program that opened the new file
// meanwhile appended to it.  False with a message in why when it could not
// be written.
bool vok_carry_round(const VokOldFile &old, int to, VokCarried &carried, std::string &why);

// A program that opened the old file before the rename may append to it a
// little after: what it writes is carried over until it has closed the
// file (for a second at most), or, where that cannot be told, for a few
// milliseconds more.
bool vok_carry_until_no_writer(const VokOldFile &old, int to, VokCarried &carried, std::string &why);

#endif
