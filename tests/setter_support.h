// What the setter's black-box tests share: the programs, the files a
// change leaves, and what vokgetconf and vokcheckconf then say of the file.
#ifndef SETTER_SUPPORT_H
#define SETTER_SUPPORT_H

#include "black_box.h"
#include "test_support.h"

#include <set>
#include <sstream>
#include <string>
#include <vector>

const std::string setter = VOKSETCONF;
const std::string tool = VOKGETCONF;
const std::string checker = VOKCHECKCONF;
const std::string fixtures = FIXTURES_DIR;

using Scratch = ScratchDir;

// What a change leaves in the directory: the file, and the lock file that
// stays beside it for the next change.
const std::vector<std::string> file_and_lock = {".vok.conf.lock", "vok.conf"};
// A run that made the lock file and then no change takes it away again.
const std::vector<std::string> file_alone = {"vok.conf"};

// The checker's warnings of the file (warnings_in).
inline std::set<std::string> warnings_of(const std::string &file)
{
    return warnings_in(run_program(checker, {{file}, {}, ""}).out);
}

inline std::vector<std::string> values_of(const std::string &file, const std::string &key)
{
    Outcome o = run_program(tool, {{"-f", file, key}, {}, ""});
    std::vector<std::string> values;
    std::istringstream out(o.out);
    for (std::string line; std::getline(out, line);)
        values.push_back(line);
    return values;
}

#endif
