// vokcheckconf as a black box: the exact findings and exit status for
// fixture files, and agreement with what vokgetconf -a shows for the same
// file.

#include "black_box.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// The paths of the two programs and the two directories come in as macros set by the build. They
// are std::string rather than literals so that "fixtures + ..." concatenates. The global typos
// further down is built from fixtures as the program starts, so fixtures must stay above it:
// within one file, globals are initialised in the order they are written.
const std::string checker = VOKCHECKCONF;
const std::string tool = VOKGETCONF;
const std::string fixtures = FIXTURES_DIR;
const std::string examples = EXAMPLES_DIR;

// Unlike BlackBoxCase it has no field for standard error: the test works out that text from the
// findings with summary_of, so a case has nothing to repeat.
struct CheckCase {
    const char *name;
    // A bare file name, looked up among the fixtures; the one name "vok.conf" is taken from the
    // examples instead.
    std::string file;
    std::string out; // with "F" standing for the path
    // 1 as soon as one finding is a warning, 0 when there are only notes or nothing at all:
    // RepeatsSaidOnceAndCut has three notes and expects 0. Status 2 belongs to runs that fail,
    // which CheckerRun and the tests after it cover.
    int status;
};

// GoogleTest finds this overload by the type of its argument and prints the name of a failing
// case. The one in black_box.h takes BlackBoxCase, so this struct needs its own.
void PrintTo(const CheckCase &c, std::ostream *os) { *os << c.name; }

// What the checker says on standard error of the findings on out about
// path: how many warnings, and the first.
std::string summary_of(const std::string &out, const std::string &path)
{
    // Counts the lines that are warnings about path and keeps the first, reworded as "line N:
    // text". Notes are passed over, as the checker's summary speaks of warnings alone.
    std::size_t count = 0;
    std::string first;
    // The colon belongs to the mark, so that a path which is only the beginning of another one
    // does not match its findings. It also lets the function pick one file's findings out of a run
    // over several files.
    const std::string mark = path + ":";
    for (std::size_t at = 0; at < out.size();) {
        std::size_t end = out.find('\n', at);
        std::string line = out.substr(at, end - at);
        // A last line without a line feed gives npos, and npos + 1 wraps to 0, which would start
        // the loop again from the top; going to out.size() ends it. The substr above copes with
        // npos by itself, since it stops at the end of the string.
        at = end == std::string::npos ? out.size() : end + 1;
        // This position also marks where the line number ends, as the number stands between the
        // path's colon and this text.
        std::size_t warning = line.find(": warning: ");
        if (!line.starts_with(mark) || warning == std::string::npos)
            continue;
        if (count++ == 0)
            first = "line " + line.substr(mark.size(), warning - mark.size()) + ": " + line.substr(warning + 11);
    }
    // A file with notes only, or with no findings, gets no summary, so the tests then expect
    // standard error to be empty.
    if (count == 0)
        return "";
    // The wording, the singular for a count of 1 and the closing line feed are compared byte for
    // byte with the checker's standard error, so a change of the message there must be made here
    // too.
    return "vokcheckconf: " + path + ": " + std::to_string(count) + (count == 1 ? " warning" : " warnings") +
           ", the first on " + first + "\n";
}

// Carries no state of its own; it binds the CheckCase table below to the one test body.
class Checker : public testing::TestWithParam<CheckCase> {};

// Runs the checker on one fixture file, named with -f, and compares both streams and the status in
// full. A new or reworded finding therefore fails every case that shows it, and the table has to
// change together with the checker's text.
TEST_P(Checker, ReportsExactly)
{
    const CheckCase &c = GetParam();
    // The full path is needed twice: as the argument of the run and as the text the findings begin
    // with.
    std::string path = c.file == "vok.conf" ? examples + "/vok.conf" : fixtures + "/" + c.file;
    Outcome o = run_program(checker, {{"-f", path}, {}, ""});
    // The table cannot know where the fixtures lie, so the path is put in for the placeholder just
    // before comparing.
    EXPECT_EQ(o.out, with_path(c.out, path));
    // The summary is worked out from the findings the checker really printed, not from the
    // expected ones. A wrong finding then fails the comparison above, while this one still tells
    // whether the two streams agree with each other.
    EXPECT_EQ(o.err, summary_of(o.out, path));
    EXPECT_EQ(o.status, c.status);
}

// \x01 stands for the path of the file in the expected findings.
#define F "\x01"

// clang-format off
INSTANTIATE_TEST_SUITE_P(Findings, Checker, testing::Values(
    CheckCase{"CleanExample", "vok.conf",
              F ":12: note: \"fwdhead\" sets keyword \"fwdh\": only the first four characters of a keyword count\n"
              F ":19: note: keyword \"sysm\" is set on lines 19 and 18 (newest first): vokgetconf prints every "
                "value, and a program that reads one value takes line 19's\n", 0},
    CheckCase{"Empty", "empty.conf", "", 0},
    CheckCase{"CommentsOnly", "comments_only.conf", "", 0},
    CheckCase{"Typos", "check_typos.conf",
              F ":1: warning: unknown keyword \"dtaa\": did you mean \"data\"?\n"
              F ":2: warning: unknown keyword \"msk\": did you mean \"mask\"?\n"
              F ":3: note: keyword \"foo\" is not a built-in keyword\n", 1},
    CheckCase{"EveryCloseKeyword", "check_suggestions.conf",
              F ":1: warning: unknown keyword \"vokk\": did you mean \"vokd\", \"vokf\" or \"vokc\"?\n"
              F ":2: warning: unknown keyword \"maxx\": did you mean \"maxd\" or \"maxb\"?\n"
              F ":3: warning: unknown keyword \"comf\": did you mean \"conf\" or \"comp\"?\n"
              F ":4: warning: unknown keyword \"dir\": did you mean \"fdir\", \"sdir\" or \"tdir\"?\n"
              F ":5: warning: \"pgdirectory\" is read as keyword \"pgdi\", not \"pg\": a keyword of fewer than four "
                "characters matches only itself\n"
              F ":6: warning: unknown keyword \"PG1\": did you mean \"pg\"?\n", 1},
    CheckCase{"Spellings", "check_spellings.conf",
              F ":1: note: \"datadir\" sets keyword \"data\": only the first four characters of a keyword count\n"
              F ":3: warning: \"database\" is the same keyword \"data\" as \"datadir\" on line 1, since only four "
                "characters count: both lines set it, a program that reads one value takes this line's, and vokgetconf "
                "prints both\n"
              F ":3: note: keyword \"data\" is set on lines 3 and 1 (newest first): vokgetconf prints every value, "
                "and a program that reads one value takes line 3's\n", 1},
    CheckCase{"SpellingsAlternate", "check_spellings_mixed.conf",
              // Once for the pair of spellings, not on every line after.
              F ":2: warning: \"database\" is the same keyword \"data\" as \"data\" on line 1, since only four "
                "characters count: both lines set it, a program that reads one value takes this line's, and vokgetconf "
                "prints both\n"
              F ":4: note: keyword \"DATA\" is set on lines 4, 3, 2 and 1 (newest first): vokgetconf prints every "
                "value, and a program that reads one value takes line 4's\n", 1},
    CheckCase{"RepeatedInCases", "repeated_keyword.conf",
              F ":5: warning: \"Message\" is the same keyword \"Mess\" as \"mess\" on line 4, since only four "
                "characters count: both lines set it, a program that reads one value takes this line's, and vokgetconf "
                "prints both\n"
              F ":3: note: keyword \"DATA\" is set on lines 3 and 1 (newest first): vokgetconf prints every value, "
                "and a program that reads one value takes line 3's\n"
              F ":5: note: keyword \"Mess\" is set on lines 5, 4 and 2 (newest first): vokgetconf prints every "
                "value, and a program that reads one value takes line 5's\n", 1},
    CheckCase{"RepeatsSaidOnceAndCut", "check_repeats_many.conf",
              F ":1: note: keyword \"foo\" is not a built-in keyword (set on 2 more lines)\n"
              F ":9: note: keyword \"foo\" is set on lines 9, 3 and 1 (newest first): vokgetconf prints every value, "
                "and a program that reads one value takes line 9's\n"
              F ":10: note: keyword \"sysm\" is set on lines 10, 8, 7 and 4 more (newest first): vokgetconf prints "
                "every value, and a program that reads one value takes line 10's\n", 0},
    CheckCase{"EveryLineCrlf", "crlf_lines.conf",
              F ":3: note: keyword \"alon\" has no \"=\": its value is empty\n"
              F ":1: warning: every line ends with CR LF (5 lines): the value of keyword \"data\" (line 1) ends with "
                "a carriage return\n"
              F ":2: note: keyword \"name\" is not a built-in keyword\n"
              F ":3: note: keyword \"alon\" is not a built-in keyword\n"
              F ":4: note: keyword \"empt\" is not a built-in keyword\n", 1},
    CheckCase{"EveryLineCrlfNamesAHandful", "check_crlf_many.conf",
              F ":1: warning: every line ends with CR LF (7 lines): the values of keyword \"a1\" (line 1), keyword "
                "\"a2\" (line 2), keyword \"a3\" (line 3), keyword \"a4\" (line 4), keyword \"a5\" (line 5) and 1 "
                "more end with a carriage return\n"
              F ":1: note: keyword \"a1\" is not a built-in keyword\n"
              F ":2: note: keyword \"a2\" is not a built-in keyword\n"
              F ":3: note: keyword \"a3\" is not a built-in keyword\n"
              F ":4: note: keyword \"a4\" is not a built-in keyword\n"
              F ":5: note: keyword \"a5\" is not a built-in keyword\n"
              F ":6: note: keyword \"a6\" is not a built-in keyword\n"
              F ":7: note: keyword \"a7\" is not a built-in keyword\n", 1},
    CheckCase{"SomeLinesCrlf", "check_crlf_mixed.conf",
              F ":1: warning: the value of keyword \"data\" (line 1) ends with a carriage return (the line ends with "
                "CR LF)\n", 1},
    CheckCase{"CarriageReturnsAlone", "check_cr_alone.conf",
              F ":1: warning: the file has no line feed but 3 carriage returns: lines that end with CR alone are "
                "one line to the store\n", 1},
    CheckCase{"Traps", "check_traps.conf",
              F ":1: warning: the \"#\" at character 19 does not start a comment: \"# main data dir\" is part of the "
                "value of keyword \"data\"\n"
              F ":2: warning: the value of keyword \"docs\" ends in 3 blanks, which belong to it: \"/d   \"; quote "
                "the value to keep them on purpose\n"
              F ":3: warning: \"foo\" between keyword \"data\" and \"=\" is ignored: the value is what follows the "
                "\"=\"\n"
              F ":4: warning: the value of keyword \"fwdh\" starts with a single quote, which is kept: the value is "
                "\"'[$c] $$:$R'\"; only double quotes quote\n"
              F ":6: warning: the value of keyword \"beac\" holds a carriage return: vokgetconf prints it raw, and "
                "on a terminal it can hide or rewrite what is shown\n"
              F ":7: warning: the value of keyword \"logs\" holds the control byte \"\\x1b\" (and 1 more): vokgetconf "
                "prints it raw, and on a terminal it can hide or rewrite what is shown\n"
              F ":8: warning: the value of keyword \"docs\" ends in 1 blank, which belongs to it: \"/e \"; quote "
                "the value to keep it on purpose\n"
              F ":3: note: keyword \"data\" is set on lines 3 and 1 (newest first): vokgetconf prints every value, "
                "and a program that reads one value takes line 3's\n"
              F ":8: note: keyword \"docs\" is set on lines 8 and 2 (newest first): vokgetconf prints every value, "
                "and a program that reads one value takes line 8's\n", 1},
    CheckCase{"NoEquals", "check_no_equals.conf",
              F ":1: warning: no \"=\" after keyword \"data\": its value is empty and \"/srv/vok\" is ignored\n"
              F ":2: note: keyword \"sysm\" has no \"=\": its value is empty\n", 1},
    CheckCase{"Quotes", "quoted_values.conf",
              F ":2: warning: the quote that opens the value of keyword \"open\" is never closed: the value runs "
                "to the end of the line\n"
              F ":1: note: keyword \"path\" is not a built-in keyword\n"
              F ":2: note: keyword \"open\" is not a built-in keyword\n"
              F ":3: note: keyword \"inne\" is not a built-in keyword\n"
              F ":4: note: keyword \"plai\" is not a built-in keyword\n", 1},
    CheckCase{"LongLineIsOneWarning", "long_line.conf",
              F ":1: warning: the line is longer than 255 characters: it is cut after character 255, and the "
                "rest is read as keyword \"tail\" with value \"rest\"\n"
              F ":2: warning: the line is longer than 255 characters: it is cut after character 255, and the "
                "rest is read as keyword \"mask\" with value \"7\"\n"
              F ":1: note: keyword \"note\" is not a built-in keyword\n", 1},
    CheckCase{"ZeroBytes", "zero_byte.conf",
              F ":1: warning: a zero byte at character 14 ends the line: the rest of it is ignored\n"
              F ":2: warning: a zero byte at character 1 ends the line: the rest of it is ignored\n", 1},
    CheckCase{"NotGraphic", "high_bytes.conf",
              F ":2: warning: the line starts with the byte \"\\x80\", which is not a graphic character: its "
                "keyword is empty\n"
              F ":3: warning: \"\\x80cd\" between keyword \"ab\" and \"=\" is ignored: the value is what follows the "
                "\"=\"\n"
              F ":1: note: keyword \"name\" is not a built-in keyword\n"
              F ":3: note: keyword \"ab\" is not a built-in keyword\n", 1},
    CheckCase{"ByteOrderMark", "check_bom.conf",
              F ":1: warning: the file starts with a UTF-8 byte-order mark: the first line's keyword is read as "
                "the empty keyword\n", 1},
    CheckCase{"Misreadings", "check_misreadings.conf",
              F ":1: warning: the \"#\" at character 8 does not start a comment: \"# none yet\" is the value of "
                "keyword \"sysm\"\n"
              F ":2: warning: the value of keyword \"data\" starts with \"=\": only the first \"=\" separates, so the "
                "value is \"= /x\"\n"
              F ":3: warning: the value of keyword \"docs\" runs to the last double quote of the line, not to the "
                "first one after it: the value is \"/var/x\\\" # the \\\"main\"\n"
              F ":4: warning: the value of keyword \"mess\" runs to the last double quote of the line, not to the "
                "first one after it: the value is \"/a\\\" \\\"/b\"\n"
              F ":5: warning: \"\\\"data\\\"\" is read as keyword \"\\\"dat\": a quote does not quote a keyword, "
                "and \"data\" keeps its default\n"
              F ":6: warning: unknown keyword \"ddat\" (written \"ddata\"): did you mean \"data\"?\n"
              F ":7: warning: unknown keyword \"sdoc\" (written \"sdocs\"): did you mean \"docs\"?\n"
              F ":8: warning: unknown keyword \"ccom\" (written \"ccomp\"): did you mean \"comp\"?\n", 1},
    CheckCase{"LongSpellingsOfBuiltIns", "check_long_spellings.conf",
              F ":1: note: \"timezone\" sets keyword \"time\": only the first four characters of a keyword count\n"
              F ":2: note: \"compression\" sets keyword \"comp\": only the first four characters of a keyword "
                "count\n"
              F ":3: note: \"logsize\" sets keyword \"logs\": only the first four characters of a keyword count\n"
              F ":4: warning: \"logs\" is the same keyword \"logs\" as \"logsize\" on line 3, since only four "
                "characters count: both lines set it, a program that reads one value takes this line's, and vokgetconf "
                "prints both\n"
              F ":4: note: keyword \"logs\" is set on lines 4 and 3 (newest first): vokgetconf prints every value, "
                "and a program that reads one value takes line 4's\n", 1},
    // Blanks or a comment cut in two are harmless; a line in three pieces
    // is one finding, which names the keywords of its pieces; zero bytes
    // past the cut are the one zero byte.
    CheckCase{"LongLinesOneFindingEach", "check_long_lines.conf",
              F ":3: warning: the line is longer than 255 characters: it is cut after characters 255 and 510, and "
                "the pieces after the cuts are read as: keyword \"vvvv\" with value \"\" and keyword \"vvvv\" with "
                "value \"\"\n"
              F ":4: warning: a zero byte at character 8 ends the line: the rest of it is ignored\n", 1},
    // What people do by hand: a value on the next line, a backslash meant
    // to continue, characters pasted from documents, escaped quotes, two
    // quoted strings, a keyword alone after its value, short keywords cut
    // short, a zero byte in a comment (no finding), a CR LF line, and a
    // quoted value with its comment, which reads as meant (none either).
    CheckCase{"HandEditingMistakes", "check_hand_edits.conf",
              F ":2: warning: \"/srv/vok\" is read as keyword \"/srv\" with an empty value, not as the value of keyword \"data\" on line 1, which is empty: a value stands on the line of its keyword\n"
              F ":2: note: keyword \"/srv\" has no \"=\": its value is empty\n"
              F ":3: warning: the value of keyword \"vokd\" ends with a backslash, which does not join the next line: the value is \"*,*,/srv/vok/vokdos,\\\\\", and line 4 is read as keyword \"ax25\" of its own\n"
              F ":4: note: keyword \"ax25\" has no \"=\": its value is empty\n"
              F ":5: warning: the value of keyword \"logs\" starts with a no-break space (U+00A0), which looks like a blank the parser skips but is part of the value: \"\\xc2\\xa0OK\"\n"
              F ":6: warning: the value of keyword \"fwdh\" holds a backslash before a quote, which does not escape it: the format has no escape character, and the value is \"say \\\\\\\"hi\\\\\\\"\"\n"
              F ":7: warning: the value of keyword \"mess\" runs to the last double quote of the line, not to the first one after it: the value is \"/srv/vok\\\" or \\\"/var/vok\"\n"
              F ":9: warning: keyword \"sysm\" has no \"=\": its value is empty, and newer than the value on line 8, which a program that reads one value no longer takes\n"
              F ":10: warning: unknown keyword \"da\": did you mean \"data\"?\n"
              F ":11: warning: unknown keyword \"sy\": did you mean \"sysm\"?\n"
              F ":13: warning: the value of keyword \"test\" ends with a carriage return (the line ends with CR LF)\n"
              F ":13: warning: the value of keyword \"test\" starts with a single quote, which is kept: the value is \"'x'\\r\"; only double quotes quote\n"
              F ":14: warning: the value of keyword \"conf\" starts with a typographic double quote (U+201C), which looks like a quote of the format but is part of the value: \"\\xe2\\x80\\x9c/etc/vok\\xe2\\x80\\x9d\"\n"
              F ":15: warning: the value of keyword \"hous\" holds a zero-width space (U+200B), which cannot be seen but is part of the value: \"a\\xe2\\x80\\x8bb\"\n"
              F ":2: note: keyword \"/srv\" is not a built-in keyword\n"
              F ":4: note: keyword \"ax25\" is not a built-in keyword\n"
              F ":9: note: keyword \"sysm\" is set on lines 9 and 8 (newest first): vokgetconf prints every value, and a program that reads one value takes line 9's\n", 1},
    // Text in the sysop's own language and script reads as it looks: joiners,
    // direction marks, tags, variation selectors and soft hyphens inside
    // words, typographic quotes and apostrophes inside a value, a "#" of a
    // word or number, a quoted value with a comment of another format.
    CheckCase{"LanguagesAndScriptsDrawNothing", "check_languages.conf", "", 0},
    // What else people do by hand: one warning on each line.
    CheckCase{"MoreHandEditingMistakes", "check_more_mistakes.conf",
              F ":1: warning: the \";\" at character 17 does not start a comment: \"; data directory\" is part of the value of keyword \"data\"\n"
              F ":2: warning: the \"//\" at character 18 does not start a comment: \"// the documents\" is part of the value of keyword \"docs\"\n"
              F ":3: warning: the \"--\" at character 11 does not start a comment: \"-- the default\" is part of the value of keyword \"logs\"\n"
              F ":4: warning: the value of keyword \"fdir\" runs to the last double quote of the line, not to the first one after it: the value is \"/usr/lib/vok/filter\\\", \\\"/usr/local/lib/vok/filter\"\n"
              F ":5: warning: the value of keyword \"conf\" is wholly inside backticks, which are kept: only double quotes quote, and the value is \"`/etc/vok`\"\n"
              F ":6: warning: the value of keyword \"mess\" starts with a guillemet (U+00AB), which looks like a quote of the format but is part of the value: \"\\xc2\\xab/srv/vok/mail\\xc2\\xbb\"\n"
              F ":7: warning: the value of keyword \"comp\" starts with a fullwidth double quote (U+FF02), which looks like a quote of the format but is part of the value: \"\\xef\\xbc\\x82/srv/comp\\xef\\xbc\\x82\"\n"
              F ":8: warning: the value of keyword \"yapp\" starts with a corner bracket (U+300C), which looks like a quote of the format but is part of the value: \"\\xe3\\x80\\x8c/srv/yapp\\xe3\\x80\\x8d\"\n"
              F ":9: warning: the value of keyword \"impo\" is wholly inside `` and '', which are kept: only double quotes quote, and the value is \"``/srv/import''\"\n"
              F ":10: warning: the value of keyword \"test\" is wholly inside &quot; entities, which are kept: only double quotes quote, and the value is \"&quot;/srv/test&quot;\"\n"
              F ":11: warning: the value of keyword \"vokf\" ends with a double quote that no quote opens, which is kept: the value is \"/srv/vokf\\\"\"\n"
              F ":12: warning: the value of keyword \"vokc\" starts with a backslash before a quote, which does not escape it: the format has no escape character, and the value is \"\\\\\\\"/srv/vokc\\\\\\\"\"\n"
              F ":13: warning: the value of keyword \"aski\" ends with a line separator (U+2028), which looks like a blank the parser skips but is part of the value: \"/srv/aski\\xe2\\x80\\xa8\"\n"
              F ":14: warning: the value of keyword \"mask\" ends with a next-line control (U+0085), which looks like a blank the parser skips but is part of the value: \"/srv/mask\\xc2\\x85\"\n"
              F ":15: warning: the value of keyword \"hous\" starts with an invisible character (U+3164), which cannot be seen but is part of the value: \"\\xe3\\x85\\xa4/srv/hous\"\n"
              F ":16: warning: the value of keyword \"time\" ends with an invisible format character (U+110BD), which cannot be seen but is part of the value: \"/srv/time\\xf0\\x91\\x82\\xbd\"\n"
              F ":17: warning: the value of keyword \"sysm\" holds a non-breaking hyphen (U+2011), which looks like the ASCII hyphen-minus but is part of the value: \"DL1ABC\\xe2\\x80\\x913\"\n"
              F ":18: warning: \"=>\" is not the separator, only \"=\" is: the value of keyword \"secu\" is \"> -1 4 59\"\n"
              F ":19: warning: \"[vok]\" looks like a section header of an INI file, which this format does not have: the store reads it as keyword \"[vok\" with an empty value\n"
              F ":20: warning: \"{\" looks like a brace that opens or closes a block, which this format does not have: the store reads it as keyword \"{\" with an empty value\n"
              F ":21: warning: \"---\" looks like a document marker of YAML, which this format does not have: the store reads it as keyword \"---\" with an empty value\n"
              F ":22: warning: \"<vok>\" looks like a tag of XML, which this format does not have: the store reads it as keyword \"<vok\" with an empty value\n"
              F ":23: warning: the value of keyword \"beac\" holds a zero-width space (U+200B), which cannot be seen but is part of the value: \"/srv/\\xe2\\x80\\x8bdocs\"\n"
              F ":24: warning: the value of keyword \"scro\" holds a direction control (U+202E), which cannot be seen and changes the order in which the text is shown but is part of the value: \"abc\\xe2\\x80\\xaedef\"\n"
              F ":25: warning: the value of keyword \"wpca\" ends with a zero-width joiner (U+200D), which cannot be seen but is part of the value: \"a\\xe2\\x80\\x8d\"\n"
              F ":26: warning: unknown keyword \"baco\" (written \"bacon\"): did you mean \"beac\"?\n"
              F ":27: warning: unknown keyword \"dtab\" (written \"dtabase\"): did you mean \"data\"?\n"
              F ":28: warning: unknown keyword \"d\": did you mean \"data\", \"docs\" or \"dwba\"?\n"
              F ":30: warning: \"/srv/fwd\" is read as keyword \"/srv\" with an empty value, not as the value of keyword \"fwdh\" on line 29, which is empty: a value stands on the line of its keyword\n"
              F ":30: note: keyword \"/srv\" has no \"=\": its value is empty\n"
              F ":32: warning: \"c,d\" is read as keyword \"c,d\" with an empty value, not as more of the value of keyword \"unpr\" on line 31, which ends with \",\": a value stands on one line\n"
              F ":32: note: keyword \"c,d\" has no \"=\": its value is empty\n"
              F ":34: warning: \"/var/users\" is read as keyword \"/var\" with an empty value, not as part of a setting above the comment before it: a value stands on the line of its keyword\n"
              F ":34: note: keyword \"/var\" has no \"=\": its value is empty\n"
              F ":19: note: keyword \"[vok\" is not a built-in keyword\n"
              F ":20: note: keyword \"{\" is not a built-in keyword\n"
              F ":21: note: keyword \"---\" is not a built-in keyword\n"
              F ":22: note: keyword \"<vok\" is not a built-in keyword\n"
              F ":30: note: keyword \"/srv\" is not a built-in keyword\n"
              F ":32: note: keyword \"c,d\" is not a built-in keyword\n"
              F ":34: note: keyword \"/var\" is not a built-in keyword\n", 1},
    // Two spellings of one keyword are told apart by their text, not by a hash of it.
    CheckCase{"SpellingsWhoseHashesCollide", "check_spelling_collision.conf",
              F ":1: note: \"sysmmvlo\" sets keyword \"sysm\": only the first four characters of a keyword count\n"
              F ":2: warning: \"sysm5pda\" is the same keyword \"sysm\" as \"sysmmvlo\" on line 1, since only four characters count: both lines set it, a program that reads one value takes this line's, and vokgetconf prints both\n"
              F ":2: note: keyword \"sysm\" is set on lines 2 and 1 (newest first): vokgetconf prints every value, and a program that reads one value takes line 2's\n", 1},
    // The rest of a cut line is a setting like any other; a keyword alone
    // after a keyword alone loses no value.
    CheckCase{"RepeatInTheRestOfACutLine", "check_repeat_in_cut_line.conf",
              F ":1: note: keyword \"sysm\" has no \"=\": its value is empty\n"
              F ":2: note: keyword \"sysm\" has no \"=\": its value is empty\n"
              F ":3: warning: the line is longer than 255 characters: it is cut after character 255, and the rest is read as keyword \"sysm\" with value \"evil\"\n"
              F ":3: note: keyword \"sysm\" is set on lines 3, 2 and 1 (newest first): vokgetconf prints every value, and a program that reads one value takes line 3's\n", 1},
    CheckCase{"ByteOrderMarkBeforeComment", "check_bom_comment.conf",
              F ":1: warning: the file starts with a UTF-8 byte-order mark: the first line's keyword is read as "
                "the empty keyword\n", 1}
), CaseName());
// clang-format on

using RunCase = BlackBoxCase;

// For runs where the command line or the environment matters more than the findings. These cases
// spell out standard error themselves: with -q a file with warnings leaves both streams empty and
// only the status 1 tells of them, and a file that cannot be read gives one message and status 2.
class CheckerRun : public testing::TestWithParam<RunCase> {};

TEST_P(CheckerRun, StatusAndMessages) { expect_exact(checker, GetParam()); }

// Shared by the rows of the table below and placed before it so that they can name it. The test
// EachInTurn declares a local of the same name and value, which hides this one there.
const std::string typos = fixtures + "/check_typos.conf";

// clang-format off
INSTANTIATE_TEST_SUITE_P(CommandLine, CheckerRun, testing::Values(
    RunCase{"QuietWarnings", {"-q", "-f", typos}, {}, "", "", 1},
    RunCase{"FileAsOperand", {"-q", typos}, {}, "", "", 1},
    RunCase{"QuietClean", {"-q", "-f", fixtures + "/empty.conf"}, {}, "", "", 0},
    RunCase{"VokconfChoosesFile", {"-q"}, {"VOKCONF=" + typos}, "", "", 1},
    RunCase{"MissingFile", {"-f", fixtures + "/no_such.conf"}, {}, "",
            "vokcheckconf: cannot read " + fixtures + "/no_such.conf: No such file or directory\n", 2},
    RunCase{"Directory", {"-f", fixtures}, {}, "", "vokcheckconf: cannot read " + fixtures + ": Is a directory\n", 2},
    RunCase{"EmptyVokconf", {}, {"VOKCONF="}, "", "vokcheckconf: cannot read : No such file or directory\n", 2}
), CaseName());
// clang-format on

TEST(CheckerUsage, HelpVersionAndRejectedOptions)
{
    // Help that was asked for is a success: it goes to standard output with status 0 and leaves
    // standard error empty. Only the first line is compared, so the text below it can change
    // freely.
    for (const char *help_option : {"-h", "--help"}) {
        Outcome help = run_program(checker, {{help_option}, {}, ""});
        EXPECT_EQ(help.status, 0);
        EXPECT_TRUE(help.out.starts_with("usage: vokcheckconf [-q] [-f configfile] [FILE]...\n")) << help.out;
        EXPECT_EQ(help.err, "");
    }
    Outcome version = run_program(checker, {{"--version"}, {}, ""});
    // Compared in full, so this line has to change with each release.
    EXPECT_EQ(version.out, "vokcheckconf 7.04j\n");
    EXPECT_EQ(version.status, 0);
    // An option that is not known shows the same usage, but on standard error and with status 2,
    // the status of a file that cannot be read. Status 1 is kept for warnings, so a script can
    // tell a bad call from a bad file. The search allows other text before the usage.
    Outcome bad = run_program(checker, {{"-x"}, {}, ""});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.err.find("usage: vokcheckconf") != std::string::npos) << bad.err;
}

// Output that cannot be written is a failure with a message, also when it
// shows only as the last buffer is flushed.
TEST(CheckerUsage, WriteErrorsFailTheRun)
{
    // One run prints the help and the other prints findings, so both kinds of output meet the full
    // device. The first element names its type because the loop takes the type of the list from
    // it; the second, a plain brace list, is then converted to the same type.
    for (std::vector<std::string> args : {std::vector<std::string>{"-h"}, {fixtures + "/check_typos.conf"}}) {
        // /dev/full is a Linux device that opens normally but refuses every write with "No space
        // left on device". A short output may sit in a buffer until the program ends, so the error
        // can first appear at the final flush.
        Outcome o = run_program(checker, {args, {}, "/dev/full"});
        // The message is the whole of standard error: the typos file has warnings, yet no summary
        // of them follows when the findings could not be written.
        EXPECT_EQ(o.err, "vokcheckconf: write error: No space left on device\n") << args[0];
        // The write error outranks what was found: the typos file alone would give 1, and the help
        // 0.
        EXPECT_EQ(o.status, 2) << args[0];
    }
}

// Several files in one run, each with its own path in its findings; one
// that cannot be read does not stop the others, and makes the status 2.
TEST(CheckerFiles, EachInTurn)
{
    const std::string typos = fixtures + "/check_typos.conf";
    const std::string empty = fixtures + "/empty.conf";
    const std::string missing = fixtures + "/no_such.conf";
    // The missing file stands between two readable ones, so the run meets the error with work
    // still to do. With -q neither findings nor summaries appear, which leaves the one error as
    // the whole of standard error. The status is 2 although the typos file alone would give 1: a
    // failure outranks warnings.
    Outcome o = run_program(checker, {{"-q", empty, missing, typos}, {}, ""});
    EXPECT_EQ(o.err, "vokcheckconf: cannot read " + missing + ": No such file or directory\n");
    EXPECT_EQ(o.status, 2);

    // An operand and a -f file can be mixed, even with the option last, and both are checked. The
    // findings of typos must come first, which the starts_with below asks for.
    Outcome both = run_program(checker, {{typos, "-f", fixtures + "/check_no_equals.conf"}, {}, ""});
    EXPECT_EQ(both.status, 1);
    EXPECT_TRUE(both.out.starts_with(typos + ":1: warning:")) << both.out;
    EXPECT_NE(both.out.find(fixtures + "/check_no_equals.conf:1: warning:"), std::string::npos) << both.out;
    // A summary on standard error for each file with warnings, as a
    // validate step of a configuration tool shows it.
    EXPECT_EQ(both.err, summary_of(both.out, typos) + summary_of(both.out, fixtures + "/check_no_equals.conf"));
    // Pins summary_of itself to a text written out by hand. Elsewhere its result is compared with
    // the checker, and this line shows the exact wording a reader gets. The file has one warning
    // and one note, so it also covers the singular and the rule that notes are not counted.
    EXPECT_EQ(summary_of(both.out, fixtures + "/check_no_equals.conf"),
              "vokcheckconf: " + fixtures +
                  "/check_no_equals.conf: 1 warning, the first on line 1: no \"=\" after "
                  "keyword \"data\": its value is empty and \"/srv/vok\" is ignored\n");
}

// The operand "-" reads the file from standard input, and "-" then stands in the findings where a
// path would be.
TEST(CheckerFiles, DashIsStandardInput)
{
    // The three values in braces are the arguments, the environment and the output target, as in
    // the other calls; the input file is set by name afterwards because it is not among them.
    Invocation how{{"-"}, {}, ""};
    how.stdin_path = fixtures + "/check_typos.conf";
    Outcome o = run_program(checker, how);
    EXPECT_TRUE(o.out.starts_with("-:1: warning: unknown keyword \"dtaa\"")) << o.out;
    EXPECT_EQ(o.status, 1);
}

// A file without end, an output that fails, a quiet run: the checker stops
// as soon as what is left to say is known, and says what it did not show.
TEST(CheckerLimits, EndlessDeviceStops)
{
    // The device gives zero bytes without end and no line feed, so the checker sees a single line
    // that does not finish. A checker that looked for the end of the line or of the file would
    // hang here rather than fail.
    Outcome o = run_program(checker, {{"/dev/zero"}, {}, ""});
    EXPECT_EQ(o.status, 1);
    // The endless zero bytes give one warning, at the first of them, and the note then says where
    // the checking stopped. The note matters because the text up to there is no proof about the
    // rest of the file.
    EXPECT_EQ(o.out, "/dev/zero:1: warning: a zero byte at character 1 ends the line: the rest of it is ignored\n"
                     "/dev/zero:1: note: line 1 is longer than 255,000 characters: the rest of the file is not "
                     "checked\n");
    // With -q the first warning settles the status, so there is no reason to read on.
    EXPECT_EQ(run_program(checker, {{"-q", "/dev/zero"}, {}, ""}).status, 1);
    // Endless input and an output that fails together: the run must still end, and the write error
    // turns the status from 1 into 2.
    Outcome full = run_program(checker, {{"/dev/zero"}, {}, "/dev/full"});
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.err, "vokcheckconf: write error: No space left on device\n");
}

// A file of the text under /tmp, removed with the object.
class ScratchFile {
public:
    // Tests must check ok() before they use the path: a constructor cannot hold a GoogleTest
    // ASSERT, so a failure is only remembered. The file lasts as long as the object, which
    // therefore has to stay in scope until the last run that reads it.
    explicit ScratchFile(const std::string &text)
    {
        // mkstemp replaces the X's in path_ with characters that make the name unique, and creates
        // and opens the file in one step. The members are declared further down but have their
        // initial values before this body runs, so the template is already in place.
        int fd = mkstemp(path_);
        if (fd >= 0) {
            // A short write counts as a failure too, since a truncated file would give fewer
            // findings than the test expects. The cast makes both sides signed, because write
            // returns -1 on an error.
            ok_ = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            close(fd);
        }
    }
    ~ScratchFile() { std::remove(path_); }
    std::string path() const { return path_; }
    bool ok() const { return ok_; }

private:
    // A writable array because mkstemp changes it in place; a string literal could not be used.
    // The name must end in six X's. The template takes 22 bytes with its closing zero, so it fits
    // in the 32.
    char path_[32] = "/tmp/vok-check-XXXXXX";
    bool ok_ = false;
};

// Builds a file of times lines. With numbered set, each line starts with a keyword of its own:
// q100, q101 and so on. Counting from 100 makes the keyword exactly four characters, the part that
// counts. That holds up to q999, so for at most 900 lines; a q1000 would be cut back to q100 and
// repeat the first.
std::string repeated(const std::string &line, int times, bool numbered = false)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += numbered ? "q" + std::to_string(100 + i) + line : line;
    return text;
}

// A file of faults gets a fixed number of findings, then a note that says
// so; quietly, the check stops at the first warning.
TEST(CheckerLimits, StopsAfterAFixedNumberOfFindings)
{
    // Each of the 300 lines is one warning, an unknown keyword close to "data", so the limit falls
    // well inside the file and line numbers equal the number of warnings so far.
    ScratchFile file(repeated("dtaa = x\n", 300));
    ASSERT_TRUE(file.ok());
    std::string path = file.path();
    Outcome o = run_program(checker, {{path}, {}, ""});
    EXPECT_EQ(o.status, 1);
    std::size_t lines = static_cast<std::size_t>(std::count(o.out.begin(), o.out.end(), '\n'));
    // The 202 are the 200 warnings, the note that the check stops, and one note that "dtaa" is set
    // on many lines. The repeats are reported once for the keyword, not once for each line.
    EXPECT_EQ(lines, 202u) << "200 warnings, the note, and the repeats";
    EXPECT_NE(o.out.find(":200: note: stopping after 200 warnings: the rest of the file is not checked\n"),
              std::string::npos)
        << o.out;
    // The limit on findings does not hide an output error: the run still ends with 2, not with the
    // 1 of the warnings.
    Outcome full = run_program(checker, {{path}, {}, "/dev/full"});
    EXPECT_EQ(full.status, 2);
}

// Notes never take the room of a warning: after 200 notes the notes of
// later lines are no longer shown, but their warnings are, and the status
// says so, with -q too.
TEST(CheckerLimits, NotesLeaveTheRoomOfWarnings)
{
    ScratchFile file(repeated("\n", 250, true) + "data = /srv/vok # the data\n");
    ASSERT_TRUE(file.ok());
    Outcome o = run_program(checker, {{file.path()}, {}, ""});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find(":200: note: that makes 200 notes: the notes of later lines are not shown, their warnings "
                         "are\n"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find(":251: warning: the \"#\" at character 17 does not start a comment"), std::string::npos)
        << o.out;
    EXPECT_EQ(o.out.find(":201: note:"), std::string::npos) << o.out;
    // A quiet run may stop early at a warning but not because there are many notes: it has to read
    // past all 250 of them to reach the warning that makes the status 1.
    EXPECT_EQ(run_program(checker, {{"-q", file.path()}, {}, ""}).status, 1);
}

// The notes about keywords that are not built in have a smaller limit of their own, and what is
// left out is counted instead of dropped in silence.
TEST(CheckerLimits, KeywordNotesAreBoundedAndCounted)
{
    // 130 different keywords, q100 to q229, each with a value, so that the only thing to say about
    // a line is that its keyword is not built in.
    ScratchFile file(repeated(" = x\n", 130, true));
    ASSERT_TRUE(file.ok());
    Outcome o = run_program(checker, {{file.path()}, {}, ""});
    // Notes alone leave the status at 0, however many there are.
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 101);
    EXPECT_NE(o.out.find(":1: note: keyword \"q100\" is not a built-in keyword\n"), std::string::npos) << o.out;
    EXPECT_TRUE(o.out.ends_with(":100: note: and 30 more keywords that are not built-in keywords\n")) << o.out;
}

// Undoes the quoting of the findings: \" \\ \r \t \xhh.
std::string unquote(const std::string &q)
{
    std::string s;
    for (std::size_t i = 0; i < q.size(); ++i) {
        if (q[i] != '\\') {
            s += q[i];
            continue;
        }
        // Steps over the backslash to the character it protects. The input must not end in a lone
        // backslash; the expression in expect_agreement makes sure of that, because it accepts a
        // backslash only together with the character after it.
        char c = q[++i];
        if (c == 'r')
            s += '\r';
        else if (c == 't')
            s += '\t';
        else if (c == 'x') {
            // The two characters after the x are read as hexadecimal, so the digits 1b give the
            // number 27 and then that byte. The loop itself moves past the x, and the 2 added
            // below moves past the digits.
            s += static_cast<char>(std::stoi(q.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            s += c;
    }
    return s;
}

// Every keyword and value that a finding names is one that vokgetconf -a
// shows for the same file; returns how many the findings named.
int expect_agreement(const std::string &file)
{
    // Group 1 is the keyword, group 2 the optional " with value" part and group 3 the value, both
    // still quoted. A quote inside a name is matched as a backslash pair and does not end it.
    // Suggestions after "did you mean" lack the word "keyword" before them, so they are not looked
    // up. The delimiter re is needed because the pattern itself contains )", which would end a
    // plain raw string. It is static because building an expression is slow and this runs for many
    // files.
    static const std::regex keyword(R"re(keyword "((?:[^"\\]|\\.)*)"( with value "((?:[^"\\]|\\.)*)")?)re");
    // Both programs read the same file, so what the checker says of a keyword can be held against
    // what the store really made of the line.
    Outcome listing = run_program(tool, {{"-a", "-f", file}, {}, ""});
    EXPECT_EQ(listing.status, 0) << file;
    // keys answers whether a keyword exists and pairs whether it has a given value. Both are
    // needed because a keyword set twice has two values, and most findings name no value in this
    // form. The lookups compare exact bytes, so upper and lower case must agree too.
    std::set<std::string> keys, pairs;
    for (std::size_t at = 0; at < listing.out.size();) {
        std::size_t end = listing.out.find('\n', at);
        std::string line = listing.out.substr(at, end - at);
        // Relies on each line of the listing ending in a line feed.
        at = end + 1;
        if (!line.starts_with("s "))
            continue;
        // The rest of the line is stored whole, as keyword, tab and value, the same form that is
        // put together for the lookup below.
        pairs.insert(line.substr(2));
        // The tab's position counts from the start of the line, so the two characters of "s " are
        // taken off to get the length: in "s data\t/x" the tab is at 6 and the keyword is 4 long.
        keys.insert(line.substr(2, line.find('\t') - 2));
    }
    int named = 0;
    // Kept in a variable because the matches below point into this string; a temporary would be
    // gone before the loop used them.
    std::string findings = run_program(checker, {{"-f", file}, {}, ""}).out;
    // The default-made iterator called end is the mark for no more matches. named goes up once for
    // each match, so a keyword that several findings mention counts several times.
    for (std::sregex_iterator m(findings.begin(), findings.end(), keyword), end; m != end; ++m, ++named) {
        std::string key = unquote((*m)[1]);
        EXPECT_TRUE(keys.count(key)) << file << ": keyword " << key;
        // Asks whether the group took part in the match, not whether it is empty: a finding that
        // says "with value" and then an empty pair of quotes claims an empty value, and that claim
        // is checked as well.
        if ((*m)[2].matched) {
            EXPECT_TRUE(pairs.count(key + "\t" + unquote((*m)[3]))) << file << ": " << m->str();
        }
    }
    // Lets the caller see whether anything was compared at all, since a file without named
    // keywords passes with no check made.
    return named;
}

// Takes the fixtures from the directory instead of a list, so a new .conf file there is covered as
// soon as it is added. Files with other endings are skipped.
TEST(CheckerAgreesWithVokgetconf, OnEveryFixture)
{
    std::vector<std::string> files = {examples + "/vok.conf"};
    DIR *dir = opendir(fixtures.c_str());
    // An ASSERT and not an EXPECT, because readdir must not be called with a null pointer.
    ASSERT_NE(dir, nullptr);
    while (dirent *e = readdir(dir))
        if (std::string(e->d_name).ends_with(".conf"))
            files.push_back(fixtures + "/" + e->d_name);
    closedir(dir);

    int named = 0;
    for (const std::string &file : files)
        named += expect_agreement(file);
    // Guards against a test that checks nothing: if the findings were reworded so that the
    // expression no longer matched, each file would pass with 0 names. The total over all files
    // shows that real comparisons took place.
    EXPECT_GT(named, 20);
}

// Seeded random files made of the syntax's own pieces: the checker ends
// with status 0 or 1 and nothing on standard error, every finding has the
// compiler-style form, the findings of the lines come in their order and
// those about the whole file after them, in order too, and they agree with
// vokgetconf.
TEST(CheckerOnRandomFiles, KeepsItsForm)
{
    // The pieces aim at the special cases: a built-in keyword in both cases, in a longer spelling
    // and with a typo, short keywords, the separators, quotes and line ends, a byte outside ASCII
    // and a byte-order mark. The zero byte is built with a length, since as a plain literal it
    // would be an empty string. Three of the 120-character pieces on one line make 360, more than
    // the 255 at which a line is cut.
    const std::vector<std::string> pieces = {"data",     "DATA",
                                             "database", "dtaa",
                                             "pg",       "x",
                                             "=",        " ",
                                             "\t",       "\"",
                                             "#",        "\n",
                                             "\r\n",     std::string(1, '\0'),
                                             "\x80",     "\xef\xbb\xbf",
                                             "value",    std::string(120, 'v')};
    // Group 1 is the line number and group 2 the kind. The path may hold no colon, which is true
    // of the temporary name below. A dot does not match a carriage return, so one printed raw in a
    // finding fails the match: the checker has to quote it.
    const std::regex finding(R"re(^[^:]+:([0-9]+): (warning|note): .+$)re");
    // A fixed seed gives the same 150 files on each run, so the round number in a failure message
    // is enough to find the file again.
    unsigned seed = 12345;
    SeededRandom random(seed);
    // Captures the generator by reference, so that each call moves the one sequence on; a copy
    // would leave the original standing still.
    auto next = [&random] { return random.next(); };
    char path[] = "/tmp/vok-random-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // mkstemp is used only to reserve a unique name; each round opens the file again by that name
    // and replaces its text.
    close(fd);
    for (int round = 0; round < 150; ++round) {
        std::string text;
        // The number of pieces, 0 to 39, is drawn once as the loop starts, and one more number is
        // drawn for each piece. A draw of 0 makes an empty file, which is a case worth having.
        for (unsigned n = next() % 40; n > 0; --n)
            text += pieces[next() % pieces.size()];
        // Opening with "w" empties the file first, so nothing of a longer earlier round is left
        // behind the new text; "b" asks for the bytes to be written as they are.
        std::FILE *f = std::fopen(path, "wb");
        // Written by length and not as a C string, because the text can contain zero bytes.
        std::fwrite(text.data(), 1, text.size(), f);
        // Closing also flushes, so it has to come before the checker reads the file.
        std::fclose(f);

        Outcome o = run_program(checker, {{"-f", path}, {}, ""});
        // A crash or an error status ends the test here, as the output of such a run says nothing
        // about the form of the findings.
        ASSERT_TRUE(o.status == 0 || o.status == 1) << "round " << round;
        ASSERT_EQ(o.err, summary_of(o.out, path)) << "round " << round;
        // One more than the line feeds is the highest line number there can be: "a\nb" has one
        // line feed and two lines. An empty file gives 1, which is harmless for an upper limit.
        long last = 0, lines = 1 + static_cast<long>(std::count(text.begin(), text.end(), '\n'));
        // Counts the stretches in which line numbers do not go down. It starts at 1 because the
        // first finding opens a stretch without a step down.
        int runs = 1;
        bool warned = false;
        for (std::size_t at = 0; at < o.out.size();) {
            std::size_t end = o.out.find('\n', at);
            std::string line = o.out.substr(at, end - at);
            at = end + 1;
            std::smatch m;
            // The match refers to the text of line, so line has to live as long as m is used; both
            // belong to the same turn of the loop.
            ASSERT_TRUE(std::regex_match(line, m, finding)) << line;
            long n = std::stol(m[1]);
            // Adds 1 when a number is lower than the one before. The numbers 1, 3, 5, 2, 4 drop
            // once, from 5 to 2, and make two stretches, which is allowed; a second drop would
            // make three and fail. Equal numbers do not count, as one line can have several
            // findings.
            runs += n < last;
            EXPECT_LE(n, lines) << line;
            last = n;
            warned |= m[2] == "warning";
        }
        // Two stretches are the findings of the lines and then those about the whole file. A file
        // with only one of the two kinds has a single stretch.
        EXPECT_LE(runs, 2) << "round " << round << ":\n" << o.out;
        // Ties the status to the printed findings in both directions: a warning without status 1
        // fails, and so does status 1 without a warning.
        EXPECT_EQ(o.status, warned ? 1 : 0) << "round " << round;
        // Runs while the file still holds this round's text. The returned count is not used,
        // because a random file may give no finding that names a keyword.
        expect_agreement(path);
    }
    std::remove(path);
}

} // namespace
