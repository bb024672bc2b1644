// Internal to the programs: a planned change of a file as the unified diff
// that diff -u would print for it.
#ifndef VOK_UNIFIED_DIFF_H
#define VOK_UNIFIED_DIFF_H

#include "vok_edit_plan.h"

#include <string>

// The change c of the file at path (whose lines are lines; existed false
// for a file to create) as a unified diff with three lines of context:
// edits with at most twice the context between them share a hunk, as diff
// -u makes them.
std::string vok_unified_diff(const std::string &path, bool existed, const VokLines &lines, const VokChange &c);

#endif
