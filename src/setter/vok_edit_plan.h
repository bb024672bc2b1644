// Internal to the programs: the change of the configuration file that the
// setter makes, planned as the store reads the file.  Pure: from the file's
// bytes and the changes asked to the edits of its lines, or a refusal that
// says why; nothing is printed or written here.  After the change the store
// reads exactly the values asked for each key asked, every other keyword
// reads as before, and the checker finds nothing in what was written.
#ifndef VOK_EDIT_PLAN_H
#define VOK_EDIT_PLAN_H

#include "vok_asked.h"
#include "vok_lines.h"

#include <string>
#include <vector>

struct VokPlan {
    std::string refusal;            // why nothing may be changed, or empty
    std::vector<std::string> notes; // what is worth saying: a key or a value to unset that is not there
    VokChange change;               // the edits of the text, none when it already says what was asked
};

// Plans the changes on text, whose lines are lines: one after the other,
// each as it alone would be made on the text as the changes before it left
// it.  The text is read once, for the keys of the changes; each change
// then takes time for the lines of its key, not for the file.
VokPlan vok_plan(const std::string &text, const VokLines &lines, const VokChanges &changes);

#endif
