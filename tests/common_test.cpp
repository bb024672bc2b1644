// What the programs share, in the process: the built-in keywords that a
// keyword that is none of them is close to, and the characters of a value
// that look like others.

#include "vok_keywords.h"
#include "vok_value_traps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct CloseCase {
    const char *key;  // what the store keeps of the word
    const char *word; // as it was written
    std::string close;
    std::string short_keyword;
};

// One edit (changed, added, removed or swapped character) from a built-in
// keyword, a keyword cut short, a letter left out within the first four of
// a long word, and a longer word that starts with a short built-in keyword.
TEST(BuiltIns, CloseKeywords)
{
    const VokBuiltIns built_ins;
    const CloseCase cases[] = {
        {"dtaa", "dtaa", "\"data\"", ""},
        {"sysq", "sysq", "\"sysm\"", ""},
        {"mesg", "mesg", "\"mess\"", ""},
        {"dat", "dat", "\"data\"", ""},
        {"d", "d", "\"data\", \"docs\" or \"dwba\"", ""},
        {"vokx", "vokx", "\"vokd\", \"vokf\" or \"vokc\"", ""},
        {"baco", "bacon", "\"beac\"", ""},
        {"dtab", "dtabase", "\"data\"", ""},
        {"data", "datbase", "\"data\"", ""},
        {"xyzw", "xyzw", "", ""},
        {"pgdi", "pgdirectory", "", "pg"},
    };
    for (const CloseCase &c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(vok_either(built_ins.close_to(c.key, c.word)), c.close);
        EXPECT_EQ(built_ins.short_keyword_in(c.word), c.short_keyword);
    }
    EXPECT_TRUE(built_ins.has("DATABASE"));
    EXPECT_FALSE(built_ins.has("dtaa"));
    EXPECT_EQ(built_ins.table().size(), 36u);
}

struct LookalikeCase {
    const char *value;
    const char *code; // "" for none
    std::size_t at;
};

// The first character of a value that looks like another or cannot be
// seen, by Unicode's properties; none in text of any script.
TEST(Lookalikes, FirstOfTheValue)
{
    const LookalikeCase cases[] = {
        {"DL1ABC\u20113", "U+2011", 6},      {"x\u200by", "U+200B", 1},  {"\u201cquoted\u201d", "U+201C", 0},
        {"a\u202eb", "U+202E", 1},           {"Gr\u00fc\u00dfe", "", 0}, {"caf\u00e9", "", 0},
        {"\u05e9\u05dc\u05d5\u05dd", "", 0}, {"1\u00a0000", "", 0},      {"abc", "", 0},
    };
    for (const LookalikeCase &c : cases) {
        SCOPED_TRACE(c.value);
        VokLookalike l{};
        bool found = vok_find_lookalike(c.value, std::strlen(c.value), &l);
        EXPECT_EQ(found, *c.code != '\0');
        if (found) {
            EXPECT_STREQ(l.code_text, c.code);
            EXPECT_EQ(l.at, c.at);
        }
    }
}

} // namespace
