// vokgetconf as a black box: the exact bytes of both streams and the exit
// status, for tables of command lines over the fixture files.

#include "black_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs the program over fixture files and compares what it prints and its exit status with
// expected values. Rows of the first table go to expect_exact through one parameterised test; rows
// of the second are run with output sent to a full device, where only the error text and status
// count. Three tests stand apart because they compare two runs, close the output or build their
// own input. The tests share only the constants below, which are not changed after start-up, so
// they can run in any order.
const std::string tool = VOKGETCONF;
const std::string fixtures = FIXTURES_DIR;
const std::string expected = EXPECTED_DIR;

std::string fixture(const std::string &name) { return fixtures + "/" + name; }
// Reads the stored listing whole, so a changed default in the program needs the matching file in
// the expected directory changed too.
std::string expected_output(const std::string &name) { return read_file(expected + "/" + name); }

// The cases expect this text on standard error even when help was asked for and the status is 0.
// After a rejected option the same text follows the error line, with status 1. Only --version
// answers on standard output.
const std::string help = "\nvokgetconf V 7.04j\n"
                         "format  : vokgetconf [-a] [-d] [-h] [-l] [-f configfile] [key] [key] ...\n";
// The run of spaces before the newline is part of the message; the comparison is exact, so
// trimming it breaks the cases that use it.
const std::string cannot_open = "Cannot open vok configuration file       \n";

using Case = BlackBoxCase;

class ToolCase : public testing::TestWithParam<Case> {};

TEST_P(ToolCase, PrintsExactly) { expect_exact(tool, GetParam()); }

// These four call fixture(), which reads the fixtures string. Constants in one source file are
// initialised in the order they are written, so they have to stay below it.
const std::string repeated = fixture("repeated_keyword.conf");
const std::string overrides = fixture("overrides.conf");
const std::string empty = fixture("empty.conf");
// No file of this name may be added to the fixtures: the help and version cases pass it to show
// that the configuration is not opened, and others expect the failure to open it.
const std::string missing = fixture("no_such_file.conf");

// clang-format off
INSTANTIATE_TEST_SUITE_P(CommandLine, ToolCase, testing::Values(
    // --show-origin: the file and line of each value, or "default", then a
    // tab; the pieces of a cut line are of that line.
    Case{"ShowOriginOfValues", {"--show-origin", "-f", repeated, "mess", "logs"}, {},
         "file:" + repeated + ":5\tthree\nfile:" + repeated + ":4\ttwo\nfile:" + repeated + ":2\tone\n"
         "default\tOK\n", "", 0},
    Case{"BareRunReadableFile", {"-f", empty}, {}, "", "", 0},
    Case{"BareRunUnreadableFile", {"-f", missing}, {}, "", cannot_open, 1},
    Case{"HelpAlone", {"-h"}, {}, "", help, 0},
    Case{"HelpAfterOperandReadsNothing", {"data", "-h", "-f", missing}, {}, "", help, 0},
    Case{"HelpStopsParsing", {"-a", "-h", "-l"}, {}, "", help, 0},
    Case{"HelpTakenAsPathOfF", {"-f", "-h"}, {}, "", cannot_open, 1},
    Case{"RejectedOption", {"-l", "-f", empty}, {}, "", tool + ": invalid option -- 'l'\n" + help, 1},
    Case{"FWithoutPath", {"data", "-f"}, {}, "",
         tool + ": option requires an argument -- 'f'\n" + help, 1},
    Case{"LongHelp", {"--help"}, {}, "", help, 0},
    Case{"LongHelpAfterOperandReadsNothing", {"data", "--help", "-f", missing}, {}, "", help, 0},
    Case{"LongVersion", {"-f", missing, "--version", "data"}, {}, "vokgetconf 7.04j\n", "", 0},
    Case{"LongHelpTakenAsPathOfF", {"-f", "--help"}, {}, "", cannot_open, 1},
    Case{"LongHelpAfterDoubleDashIsKeyword", {"-f", repeated, "--", "--help"}, {}, "", "Unknown keyword --help\n", 1},
    Case{"OtherLongOptionUnrecognized", {"--foo"}, {}, "", tool + ": unrecognized option '--foo'\n" + help, 1},
    Case{"LongOptionsAbbreviatedAsTheOtherProgramsTakeThem", {"--hel"}, {}, "", help, 0},
    Case{"FTakesDashAAsPath", {"-f", "-a"}, {}, "", cannot_open, 1},
    Case{"LastFWins", {"-f", missing, "-f", repeated, "data"}, {}, "/srv/b\n/srv/a\n", "", 0},
    Case{"AttachedPath", {"-f" + repeated, "data"}, {}, "/srv/b\n/srv/a\n", "", 0},
    Case{"EmptyPathIgnoresVokconf", {"-f", "", "data"}, {"VOKCONF=" + repeated}, "", cannot_open, 1},
    Case{"VokconfChoosesFile", {"data"}, {"VOKCONF=" + repeated}, "/srv/b\n/srv/a\n", "", 0},
    Case{"EmptyVokconfFails", {"data"}, {"VOKCONF="}, "", cannot_open, 1},
    Case{"DirectoryIsUnreadable", {"-f", fixtures, "data"}, {}, "", cannot_open, 1},
    Case{"DefaultsNeedReadableFileToo", {"-d", "-f", missing}, {}, "", cannot_open, 1},
    Case{"OptionsAfterOperands", {"data", "-f", repeated}, {}, "/srv/b\n/srv/a\n", "", 0},
    Case{"GnuOrderingUnderPosixlyCorrect", {"data", "-f", repeated}, {"POSIXLY_CORRECT=1"},
         "/srv/b\n/srv/a\n", "", 0},
    Case{"DoubleDashEndsOptions", {"-f", repeated, "--", "-a"}, {}, "", "Unknown keyword -a\n", 1},
    Case{"NewestFirst", {"-f", repeated, "mess"}, {}, "three\ntwo\none\n", "", 0},
    Case{"KeywordTwiceAnsweredTwice", {"-f", repeated, "DATA", "Database"}, {},
         "/srv/b\n/srv/a\n/srv/b\n/srv/a\n", "", 0},
    Case{"FileValueHidesDefault", {"-f", overrides, "data", "logs"}, {}, "/srv/vok\nNO\n", "", 0},
    Case{"DefaultWhenFileIsSilent", {"-f", overrides, "configuration", "fwdh"}, {},
         "/etc/ax25/vok\n[$c] $$:$R\n", "", 0},
    Case{"ShortKeywords", {"-f", overrides, "da", "Pg", "pgdirectory"}, {},
         "short\n/opt/pg\n/opt/pgdir\n", "", 0},
    Case{"EmptyValuesPrintEmptyLines", {"-f", overrides, "sysm", "wpca"}, {}, "\n\n", "", 0},
    Case{"PercentPrintedAsIs", {"-f", overrides, "perc"}, {}, "100% %s %n\n", "", 0},
    Case{"UnknownStopsLaterOperands", {"-f", overrides, "conf", "po", "data"}, {},
         "/etc/ax25/vok\n", "Unknown keyword po\n", 1},
    Case{"EmptyOperandIsUnknown", {"-f", overrides, ""}, {}, "", "Unknown keyword \n", 1},
    Case{"ListingIgnoresOperands", {"nosuch", "-d", "-f", empty}, {}, expected_output("defaults.out"), "", 0},
    Case{"AllWinsOverDefaults", {"-d", "-a", "-f", overrides}, {}, expected_output("all_overrides.out"), "", 0},
    Case{"GroupedOptions", {"-daf", empty}, {}, expected_output("all_empty.out"), "", 0},
    Case{"CarriageReturnStaysInValue", {"-f", fixture("crlf_lines.conf"), "data", "name", "alon", "empty"}, {},
         "/srv/x\r\nq\n\n\n", "", 0},
    Case{"HighBytesPassThrough", {"-f", fixture("high_bytes.conf"), "name", "", "ab"}, {},
         "caf\xc3\xa9 \xff\nv\nw\n", "", 0},
    Case{"ZeroByteEndsLine", {"-f", fixture("zero_byte.conf"), "data", "beac", "mess", "igno"}, {},
         "/srv/a\n8\nok\n", "Unknown keyword igno\n", 1},
    Case{"LongLinesSplit", {"-f", fixture("long_line.conf"), "note", "tail", "mask", "beac"}, {},
         std::string(250, 'a') + "\nrest\n7\n" + std::string(250, '9') + "\n", "", 0},
    Case{"LastLineWithoutNewline", {"-f", fixture("no_final_newline.conf"), "data"}, {}, "/srv/last\n", "", 0}
), CaseName());
// clang-format on

// Output that cannot be written is a failure, on every way out.
struct FullCase {
    // A bare pointer is enough because the rows give string literals, which live as long as the
    // program.
    const char *name;
    std::vector<std::string> args;
    // The whole of standard error, not a part of it. There is no field for the status, since the
    // test demands 1 of each row.
    std::string err;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FullCase. Without it a failing row would be shown as raw bytes.
void PrintTo(const FullCase &c, std::ostream *os) { *os << c.name; }

class FullDisk : public testing::TestWithParam<FullCase> {};

TEST_P(FullDisk, FailsWithReason)
{
    const FullCase &c = GetParam();
    // On Linux, writes to /dev/full fail with "No space left on device", so the error is met
    // without filling a real disk.
    Outcome o = run_program(tool, {c.args, {}, "/dev/full"});
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.status, 1);
}

// The part after the last colon is the system's text for ENOSPC. In the row with an unknown
// keyword this line comes second, after the complaint about the keyword.
const std::string no_space = "vokgetconf: write error: No space left on device\n";

// clang-format off
INSTANTIATE_TEST_SUITE_P(WriteErrors, FullDisk, testing::Values(
    FullCase{"Query", {"-f", repeated, "data"}, no_space},
    FullCase{"Defaults", {"-d", "-f", empty}, no_space},
    FullCase{"Version", {"--version"}, no_space},
    FullCase{"AfterUnknownKeyword", {"-f", repeated, "data", "nosuch"}, "Unknown keyword nosuch\n" + no_space}
), CaseName());
// clang-format on

// A closed standard output fails only the runs that have output for it.
// The listing with origins is the listing, each line after its origin: the
// file's entries newest first, the two of a cut line on its line, then the
// defaults.
TEST(ShowOrigin, PrefixesEachLineOfTheListing)
{
    const std::string file = fixture("long_line.conf");
    Outcome plain = run_program(tool, {{"-a", "-f", file}, {}, ""});
    Outcome shown = run_program(tool, {{"--show-origin", "-a", "-f", file}, {}, ""});
    ASSERT_EQ(shown.status, 0) << shown.err;
    std::vector<std::string> origins;
    std::string rebuilt;
    for (std::size_t at = 0; at < shown.out.size();) {
        std::size_t end = shown.out.find('\n', at), tab = shown.out.find('\t', at);
        // For the line "default\tOK\n" at offset 0, tab is 7 and end is 10: the origin is
        // "default", and the next statement appends the 3 bytes from offset 8, "OK\n". The newline
        // is kept so that rebuilt can equal the plain listing byte for byte.
        origins.push_back(shown.out.substr(at, tab - at));
        rebuilt += shown.out.substr(tab + 1, end + 1 - (tab + 1));
        at = end + 1;
    }
    EXPECT_EQ(rebuilt, plain.out);
    // An ASSERT, because it leaves the test here; with fewer than five origins, begin() + 5 below
    // would run past the end.
    ASSERT_GT(origins.size(), 4U);
    EXPECT_EQ(std::vector<std::string>(origins.begin(), origins.begin() + 5),
              (std::vector<std::string>{"file:" + file + ":3", "file:" + file + ":2", "file:" + file + ":1",
                                        "file:" + file + ":1", "default"}));
    // The first four origins are the file's entries, so all the others must be defaults: of 20
    // origins, 16. The cast keeps both sides signed.
    EXPECT_EQ(std::count(origins.begin(), origins.end(), "default"), static_cast<long>(origins.size()) - 4);
}

TEST(ClosedStdout, FailsOnlyWithOutput)
{
    // The last initialiser asks for a closed standard output. A bare run on a readable file prints
    // nothing, so no write can fail and the status stays 0.
    Outcome quiet = run_program(tool, {{"-f", empty}, {}, "", true});
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.status, 0);
    Outcome query = run_program(tool, {{"-f", repeated, "data"}, {}, "", true});
    EXPECT_EQ(query.err, "vokgetconf: write error: Bad file descriptor\n");
    EXPECT_EQ(query.status, 1);
}

// More output than one buffer: the failure is met while writing, before the
// final flush.
TEST(FullDiskTest, LongListingFailsWithReason)
{
    // A writable array, since mkstemp replaces the six X characters in place; afterwards path
    // names the created file.
    char path[] = "/tmp/vok-many-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The stream takes over the descriptor, so the fclose below closes both.
    std::FILE *f = fdopen(fd, "w");
    // Lines run from "k0 = value number 0" to "k1999 = value number 1999", 49780 bytes in total
    // with their newlines.
    for (int i = 0; i < 2000; ++i)
        std::fprintf(f, "k%d = value number %d\n", i, i);
    // Closing flushes what is still buffered; the program must find the complete file when it
    // starts.
    std::fclose(f);
    Outcome o = run_program(tool, {{"-a", "-f", path}, {}, "/dev/full"});
    std::remove(path);
    // Comparing the whole text also shows that the error is reported once, however many writes the
    // listing needs.
    EXPECT_EQ(o.err, no_space);
    EXPECT_EQ(o.status, 1);
}

} // namespace
