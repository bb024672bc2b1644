// Internal to the checker: the rules of a line's value, as the store parsed
// it: text between the keyword and the "=", a missing "=", look-alike
// characters, control bytes and carriage returns, quotes that do not do
// what they seem to, and the "#", "=", blanks and single quotes that an
// unquoted value keeps.
#ifndef VOK_VALUE_RULES_H
#define VOK_VALUE_RULES_H

#include "vok_findings.h"
#include "vok_format.h"
#include "vok_line_ends.h"

// The findings about the value of a setting as the store parsed it; the
// line of the value it takes the place of for a program that reads one
// value (0 for none) is given, and so are the file's line ends so far,
// which keep the findings about carriage returns that must wait.
void vok_check_value(const char *b, VokCount line, const VokLine &parsed, VokCount replaced, VokLineEnds &ends,
                     VokFindings &out);

#endif
