// Internal to the programs: the checker of configuration files (its rules
// of keywords and of values, the file's line ends, what it keeps of
// keywords and where its findings go are in files of their own).  It reads
// a file once through the store's own reader and line parser, so it sees
// exactly what vokgetconf and the installation's programs see; it writes
// the findings of a line as soon as the line has been read, and keeps only
// what later lines need, per keyword; the findings about the whole file
// come after those of the lines.
#ifndef VOK_CHECKER_H
#define VOK_CHECKER_H

#include "vok_keywords.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

struct VokChecked {
    bool warned = false;        // a warning was found
    std::int64_t warnings = 0;  // written (none with quiet)
    std::string first_warning;  // "line L: TEXT" of the first written
    bool output_failed = false; // standard output could not be written
    int read_error = 0;         // errno of a failed read, or 0
};

// Checks the file in, named path in the findings, which go to standard
// output as "PATH:LINE: warning: TEXT" or "PATH:LINE: note: TEXT" (none
// with quiet, which stops at the first warning), measured against the
// built-in keywords.
VokChecked vok_check_file(std::FILE *in, const std::string &path, bool quiet, const VokBuiltIns &built_ins);

// The same for a text in memory.
VokChecked vok_check_text(std::string_view text, const std::string &path, bool quiet, const VokBuiltIns &built_ins);

#endif
