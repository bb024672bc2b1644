// voksetconf as a black box: the exact bytes of the file after each change,
// what vokgetconf then reads from it, what vokcheckconf then finds, and that
// no failure, signal or second writer ever breaks or loses the file.

#include "alloc_sweep.h"
#include "black_box.h"
#include "keyword_model.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::string_literals;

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


// The warnings of the checker, without their places, as a set; those about
// values that end with the carriage return of CR LF lines, which name the
// settings and count the lines, by their kind alone.
std::set<std::string> warnings_of(const std::string &file)
{
    std::set<std::string> found;
    std::istringstream out(run_program(checker, {{file}, {}, ""}).out);
    for (std::string line; std::getline(out, line);) {
        std::size_t at = line.find(": warning: ");
        if (at == std::string::npos)
            continue;
        std::string text = line.substr(at);
        if (text.find("with a carriage return") != std::string::npos)
            text = ": warning: values end with a carriage return";
        found.insert(text);
    }
    return found;
}

std::vector<std::string> values_of(const std::string &file, const std::string &key)
{
    Outcome o = run_program(tool, {{"-f", file, key}, {}, ""});
    std::vector<std::string> values;
    std::istringstream out(o.out);
    for (std::string line; std::getline(out, line);)
        values.push_back(line);
    return values;
}

struct SetCase {
    const char *name;
    std::string before;
    std::vector<std::string> args; // after -f FILE
    std::string after;
    int status;
    std::string err; // "\x01" stands for the file's path
    // After a change: what vokgetconf KEY then prints, for this key.
    std::string key = "";
    std::vector<std::string> reads = {};
};

void PrintTo(const SetCase &c, std::ostream *os) { *os << c.name; }

class Setter : public testing::TestWithParam<SetCase> {};

// The file after the command is exactly as expected; after a change,
// vokgetconf reads the value that was set and vokcheckconf finds nothing
// that it did not find before.
TEST_P(Setter, ChangesExactly)
{
    const SetCase &c = GetParam();
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    write_file(file, c.before);
    std::set<std::string> warned_before = warnings_of(file);
    std::vector<std::string> args = {"-f", file};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome o = run_program(setter, {args, {}, ""});
    EXPECT_EQ(read_file(file), c.after);
    EXPECT_EQ(o.err, with_path(c.err, file));
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, "");
    // (A change refused before the lock is taken makes no lock file.)
    std::vector<std::string> left = scratch.files();
    std::erase(left, ".vok.conf.lock");
    EXPECT_EQ(left, std::vector<std::string>{"vok.conf"}) << "a temporary file was left";
    if (c.status != 0 || c.before == c.after)
        return;

    ASSERT_FALSE(c.key.empty()) << "the row of a change says what its key then reads";
    EXPECT_EQ(values_of(file, c.key), c.reads) << "what vokgetconf " << c.key << " prints";
    // A keyword that the setter warns about (unless -q) is one the checker
    // warns about too; otherwise the change brings no new warning.
    if (!c.err.empty() || c.args[0] == "-q")
        return;
    std::set<std::string> warned_after = warnings_of(file);
    EXPECT_LE(warned_after.size(), warned_before.size());
    for (const std::string &w : warned_after)
        EXPECT_TRUE(warned_before.count(w)) << "new finding:" << w;
}

const std::string long_value(300, 'v');
const std::string long_line = "note=" + std::string(300, 'n') + "\n";

INSTANTIATE_TEST_SUITE_P(Cases, Setter, testing::Values(
    SetCase{"ReplacesInPlaceKeepingLayout", "# head\n  DATABASE =  /old\nlogs = OK\n", {"data", "/srv/new"},
            "# head\n  DATABASE =  /srv/new\nlogs = OK\n", 0, "",
            "data", {"/srv/new"}},
    SetCase{"KeywordMatchesAsTheStoreMatches", "Data=/old\n", {"database", "/x"}, "Data=/x\n", 0, "",
            "database", {"/x"}},
    SetCase{"AddsALineWhenAbsent", "logs = OK\n", {"data", "/x"}, "logs = OK\ndata = /x\n", 0, "",
            "data", {"/x"}},
    SetCase{"AddsAfterAMissingLineFeed", "logs = OK", {"data", "/x"}, "logs = OK\ndata = /x\n", 0, "",
            "data", {"/x"}},
    SetCase{"KeepsCrLfAndQuotesAgainstIt", "data = /old\r\nlogs = OK\r\n", {"data", "/x"},
            "data = \"/x\"\r\nlogs = OK\r\n", 0, "",
            "data", {"/x"}},
    SetCase{"NewLineEndsAsTheLastOne", "logs = OK\r\n", {"data", "/x"}, "logs = OK\r\ndata = \"/x\"\r\n", 0, "",
            "data", {"/x"}},
    SetCase{"QuotesLeadingBlanks", "data = /old\n", {"data", "  x"}, "data = \"  x\"\n", 0, "",
            "data", {"  x"}},
    SetCase{"QuotesTrailingBlanks", "data = /old\n", {"data", "x\t"}, "data = \"x\t\"\n", 0, "",
            "data", {"x\t"}},
    SetCase{"QuotesALeadingQuote", "data = /old\n", {"data", "\"q\""}, "data = \"\"q\"\"\n", 0, "",
            "data", {"\"q\""}},
    SetCase{"QuotesACommentLookalike", "data = /old\n", {"data", "/srv # main"}, "data = \"/srv # main\"\n", 0, "",
            "data", {"/srv # main"}},
    // Comment marks of other formats, other quotes and a lone closing
    // quote read as meant inside the format's quotes.
    SetCase{"QuotesOtherCommentMarks", "data = /old\n", {"data", "/srv/vok ; data directory"},
            "data = \"/srv/vok ; data directory\"\n", 0, "", "data", {"/srv/vok ; data directory"}},
    SetCase{"QuotesBackticks", "data = /old\n", {"data", "`/srv`"}, "data = \"`/srv`\"\n", 0, "", "data", {"`/srv`"}},
    SetCase{"QuotesALoneClosingQuote", "data = /old\n", {"data", "/srv\""}, "data = \"/srv\"\"\n", 0, "",
            "data", {"/srv\""}},
    SetCase{"HashOfAWordStaysBare", "data = /old\n", {"data", "#ff8800"}, "data = #ff8800\n", 0, "",
            "data", {"#ff8800"}},
    SetCase{"LookAlikeDashRefused", "sysm = x\n", {"sysm", "DL1ABC\xe2\x80\x91" "3"}, "sysm = x\n", 1,
            "voksetconf: the value holds a non-breaking hyphen (U+2011), which looks like the ASCII hyphen-minus "
            "but would be part of the value: write it by hand\n"},
    SetCase{"TwoQuotedValuesRefused", "fdir = x\n", {"fdir", "\"/a\", \"/b\""}, "fdir = x\n", 1,
            "voksetconf: the value \"/a\", \"/b\" must be written in double quotes, and a quote inside it followed by "
            "blanks and \"#\" or another quote would look like the end of the value: write it by hand\n"},
    SetCase{"QuotesSingleQuotes", "fwdh = x\n", {"fwdh", "'[$c]'"}, "fwdh = \"'[$c]'\"\n", 0, "",
            "fwdh", {"'[$c]'"}},
    SetCase{"PlainValuesStayBare", "fwdh = x\n", {"fwdh", "[$c] $$:$R a#b x\"y 100%"},
            "fwdh = [$c] $$:$R a#b x\"y 100%\n", 0, "",
            "fwdh", {"[$c] $$:$R a#b x\"y 100%"}},
    SetCase{"EmptyValue", "sysm = op\n", {"sysm", ""}, "sysm = \n", 0, "",
            "sysm", {""}},
    SetCase{"LineWithoutEquals", "sysm\n", {"sysm", "op"}, "sysm = op\n", 0, "",
            "sysm", {"op"}},
    SetCase{"QuotedValueKeepsItsRemark", "fwdh = \"[$c]\" # remark\n", {"fwdh", "new"},
            "fwdh = \"new\" # remark\n", 0, "",
            "fwdh", {"new"}},
    SetCase{"SameValueChangesNothing", "logs = OK\n", {"logs", "OK"}, "logs = OK\n", 0, ""},
    SetCase{"SeveralValuesRefused", "sysm = a\nsysm = b\n", {"sysm", "c"}, "sysm = a\nsysm = b\n", 1,
            "voksetconf: \"sysm\" has 2 values; say which is meant: --replace-all sets it to one value, --add "
            "adds one more\n"},
    SetCase{"AddMakesTheNewestValue", "sysm = a\n", {"--add", "sysm", "b"}, "sysm = a\nsysm = b\n", 0, "",
            "sysm", {"b", "a"}},
    SetCase{"ReplaceAllCommentsOutTheOthers", "sysm = a\nlogs = OK\nSYSM = b\n", {"--replace-all", "sysm", "c"},
            "#sysm = a\nlogs = OK\nSYSM = c\n", 0, "",
            "sysm", {"c"}},
    SetCase{"ReplaceAllAddsWhenAbsent", "logs = OK\n", {"--replace-all", "sysm", "c"}, "logs = OK\nsysm = c\n", 0,
            "",
            "sysm", {"c"}},
    SetCase{"SetAllReusesTheLinesInPlace", "sysm = a\nlogs = OK\nsysm = b\n", {"--set-all", "sysm", "n2", "n1"},
            "sysm = n1\nlogs = OK\nsysm = n2\n", 0, "",
            "sysm", {"n2", "n1"}},
    SetCase{"SetAllAddsAfterTheKeysLastLine", "sysm = a\nlogs = OK\n", {"--set-all", "SYSM", "c", "b", "a"},
            "sysm = a\nsysm = b\nsysm = c\nlogs = OK\n", 0, "",
            "SYSM", {"c", "b", "a"}},
    SetCase{"SetAllCommentsOutTheRest", "sysm = a\nsysm = b\nsysm = c\n", {"--set-all", "sysm", "x"},
            "sysm = x\n#sysm = b\n#sysm = c\n", 0, "",
            "sysm", {"x"}},
    SetCase{"SetAllAsAskedChangesNoByte", "sysm = b\nsysm = a\n", {"--set-all", "sysm", "a", "b"},
            "sysm = b\nsysm = a\n", 0, ""},
    SetCase{"SetAllOfANewKeyAfterAMissingLineFeed", "logs = OK", {"--set-all", "sysm", "b", "a"},
            "logs = OK\nsysm = a\nsysm = b\n", 0, "",
            "sysm", {"b", "a"}},
    SetCase{"SetAllRefusesALineFeed", "sysm = a\n", {"--set-all", "sysm", "b", "x\ny"}, "sysm = a\n", 1,
            "voksetconf: the value holds a line feed, which would end the line: a value is one line\n"},
    SetCase{"UnsetCommentsOut", "data = /x\nlogs = OK\n", {"--unset", "data"}, "#data = /x\nlogs = OK\n", 0, "",
            "data", {"/var/ax25/vok"}},
    SetCase{"UnsetOfSeveralRefused", "sysm = a\nsysm = b\n", {"--unset", "sysm"}, "sysm = a\nsysm = b\n", 1,
            "voksetconf: \"sysm\" has 2 values; say which is meant: --replace-all sets it to one value, "
            "--unset-all removes them all, --unset KEY VALUE those of VALUE\n"},
    SetCase{"UnsetAll", "sysm = a\nlogs = OK\nsysm = b", {"--unset-all", "sysm"}, "#sysm = a\nlogs = OK\n#sysm = b",
            0, "",
            "sysm", {""}},
    SetCase{"UnsetOfNothingIsNoFailure", "logs = OK\n", {"--unset", "data"}, "logs = OK\n", 0,
            "voksetconf: \"data\" is not set; nothing to unset\n"},
    SetCase{"UnsetAllOfNothingQuietly", "logs = OK\n", {"-q", "--unset-all", "data"}, "logs = OK\n", 0, ""},
    SetCase{"AddGoesRightAfterTheNewestLine", "sysm = a\nlogs = OK\nSYSM = b\nmess = m", {"--add", "sysm", "c"},
            "sysm = a\nlogs = OK\nSYSM = b\nSYSM = c\nmess = m", 0, "", "sysm", {"c", "b", "a"}},
    SetCase{"AddWritesTheFilesSpelling", "data = /a\n", {"--add", "database", "/b"}, "data = /a\ndata = /b\n", 0,
            "",
            "database", {"/b", "/a"}},
    // A keyword set nowhere takes the place of its line commented out, as
    // the installed file shows every default and an unset leaves it, in the
    // line's own spelling; a commented line longer than one read stays.
    SetCase{"NewKeywordInPlaceOfItsCommentedDefault", "# head\n#data = /var/ax25/vok\n#logs = OK\n", {"data", "/srv"},
            "# head\ndata = /srv\n#logs = OK\n", 0, "",
            "data", {"/srv"}},
    SetCase{"CommentedDefaultLastWithoutLineFeed", "#logs = OK\n# data = \"/v\" # old", {"DATA", "/srv"},
            "#logs = OK\ndata = \"/srv\" # old", 0, "",
            "DATA", {"/srv"}},
    SetCase{"SetAllInPlaceOfTheCommentedLine", "#sysm = a\r\nlogs = OK\r\n", {"--set-all", "sysm", "c", "b"},
            "sysm = \"b\"\r\nsysm = \"c\"\r\nlogs = OK\r\n", 0, "",
            "sysm", {"c", "b"}},
    SetCase{"EmptyDefaultInPlace", "#sysm =\n", {"sysm", "n0call"}, "sysm = n0call\n", 0, "", "sysm", {"n0call"}},
    SetCase{"EmptyValueSetKeepsABlank", "sysm =\n", {"sysm", "n0call"}, "sysm = n0call\n", 0, "", "sysm", {"n0call"}},
    SetCase{"LongCommentedLineStays", "#data = " + std::string(300, 'x') + "\n", {"data", "/srv"},
            "#data = " + std::string(300, 'x') + "\ndata = /srv\n", 0, "",
            "data", {"/srv"}},
    SetCase{"ProseInACommentIsNoDefault", "# data is kept below\nlogs = OK\n", {"data", "/srv"},
            "# data is kept below\nlogs = OK\ndata = /srv\n", 0, "",
            "data", {"/srv"}},
    SetCase{"ValueThatReadsBackAsAskedChangesNoByte", "database = \"/srv/a\" # main\n", {"data", "/srv/a"},
            "database = \"/srv/a\" # main\n", 0, ""},
    SetCase{"ReplaceAllOfOneValueAsAskedChangesNoByte", "sysm=\"n0call\"\n", {"--replace-all", "sysm", "n0call"},
            "sysm=\"n0call\"\n", 0, ""},
    SetCase{"QuotedValueKeepsItsRemarkOnACrLfLine", "data = \"/x\" # keep me\r\n", {"data", "/y"},
            "data = \"/y\" # keep me\r\n", 0, "",
            "data", {"/y"}},
    SetCase{"QuotesALeadingHash", "sysm = a\n", {"sysm", "# none yet"}, "sysm = \"# none yet\"\n", 0, "",
            "sysm", {"# none yet"}},
    SetCase{"CrLfLineFitsWithItsQuotesAndCarriageReturn", "logs = OK\r\n", {"data", std::string(245, 'v')},
            "logs = OK\r\ndata = \"" + std::string(245, 'v') + "\"\r\n", 0, "",
            "data", {std::string(245, 'v')}},
    SetCase{"CrLfLineCountsItsCarriageReturn", "logs = OK\r\n", {"data", std::string(246, 'v')},
            "logs = OK\r\n", 1,
            "voksetconf: the line for \"data\" would be 256 characters long with its carriage return; the store "
            "reads at most 255 as one line and would split it into two settings\n"},
    SetCase{"UntouchedBytesStay", "a\0b\n"s + long_line + "\r\rodd\r\n\vlogs = OK\n\n", {"logs", "NO"},
            "a\0b\n"s + long_line + "\r\rodd\r\n\vlogs = NO\n\n", 0, "",
            "logs", {"NO"}},
    SetCase{"LineFeedInValueRefused", "data = /x\n", {"data", "a\nb"}, "data = /x\n", 1,
            "voksetconf: the value holds a line feed, which would end the line: a value is one line\n"},
    // Values that the checker would warn of however they were written.
    SetCase{"CarriageReturnInValueRefused", "data = /x\n", {"data", "/a\r"}, "data = /x\n", 1,
            "voksetconf: the value holds a carriage return, which would not show and would look like a line end: a "
            "value is one line\n"},
    SetCase{"TrailingBackslashRefused", "data = /x\n", {"data", "/a,\\"}, "data = /x\n", 1,
            "voksetconf: the value ends with a backslash, which would look as if it continued the line: write it "
            "by hand\n"},
    SetCase{"LookAlikeRefused", "data = /x\n", {"data", "/a\xe2\x80\x8b"}, "data = /x\n", 1,
            "voksetconf: the value holds a zero-width space (U+200B), which cannot be seen but would be part of "
            "the value: write it by hand\n"},
    SetCase{"EscapedQuoteInQuotesRefused", "data = /x\n", {"data", " say \\\"hi\\\""}, "data = /x\n", 1,
            "voksetconf: the value  say \\\"hi\\\" must be written in double quotes, and a backslash before a "
            "quote in it would look like an escape, which the format does not have: write it by hand\n"},
    SetCase{"EscapedQuoteBareIsWrittenBare", "data = /x\n", {"fwdh", "say \\\"hi\\\""},
            "data = /x\nfwdh = say \\\"hi\\\"\n", 0, "",
            "fwdh", {"say \\\"hi\\\""}},
    SetCase{"UnsetOfAValueCommentsOutItsLines", "sysm = n0call\nSYSM = n1call\nsysm = n0call\n",
            {"--unset", "sysm", "n0call"}, "#sysm = n0call\nSYSM = n1call\n#sysm = n0call\n", 0, "",
            "sysm", {"n1call"}},
    SetCase{"UnsetOfValuesCommentsOutEach", "sysm = a\nsysm = b\nsysm = c\n", {"--unset", "sysm", "c", "a"},
            "#sysm = a\nsysm = b\n#sysm = c\n", 0, "",
            "sysm", {"b"}},
    SetCase{"UnsetOfAValueNotSetIsNoFailure", "sysm = a\nsysm = b\n", {"--unset", "sysm", "x"},
            "sysm = a\nsysm = b\n", 0, "voksetconf: \"sysm\" has no value \"x\"; nothing to unset\n"},
    SetCase{"TooLongRefused", "data = /x\n", {"data", long_value}, "data = /x\n", 1,
            "voksetconf: the line for \"data\" would be 307 characters long; the store reads at most 255 as one "
            "line and would split it into two settings\n"},
    SetCase{"LongLineOfTheKeyRefused", long_line, {"-q", "note", "x"}, long_line, 1,
            "voksetconf: \"note\" is set on line 1, which is longer than 255 characters and so read in pieces: "
            "change it by hand\n"},
    SetCase{"AddBesideALongLineOfTheKey", long_line, {"-q", "--add", "note", "x"}, long_line + "note = x\n", 0, "",
            "note", {"x", std::string(250, 'n')}},
    SetCase{"EmptyKeyRefused", "", {"", "x"}, "", 1, "voksetconf: the keyword is empty\n"},
    SetCase{"KeyWithBlankRefused", "", {"da ta", "x"}, "", 1,
            "voksetconf: the keyword \"da ta\" holds a blank, an \"=\" or a byte that is not a graphic character: "
            "the store would not read it as one keyword\n"},
    SetCase{"KeyWithEqualsRefused", "", {"a=b", "x"}, "", 1,
            "voksetconf: the keyword \"a=b\" holds a blank, an \"=\" or a byte that is not a graphic character: "
            "the store would not read it as one keyword\n"},
    SetCase{"CommentKeyRefused", "", {"#x", "x"}, "", 1,
            "voksetconf: the keyword \"#x\" starts with \"#\": the line would be a comment\n"},
    SetCase{"UnknownKeywordWarns", "", {"dtaa", "x"}, "dtaa = x\n", 0,
            "voksetconf: warning: \"dtaa\" is not a built-in keyword; did you mean \"data\"?\n",
            "dtaa", {"x"}},
    SetCase{"ShortKeywordWarns", "", {"pgdirectory", "x"}, "pgdirectory = x\n", 0,
            "voksetconf: warning: \"pgdirectory\" is not a built-in keyword; the store reads it as \"pgdi\"; it is "
            "not \"pg\", since a keyword of fewer than four characters matches only itself\n",
            "pgdirectory", {"x"}},
    SetCase{"LongUnknownKeywordNamedAsTyped", "", {"dtaabase", "x"}, "dtaabase = x\n", 0,
            "voksetconf: warning: \"dtaabase\" is not a built-in keyword; the store reads it as \"dtaa\"; did you "
            "mean \"data\"?\n",
            "dtaabase", {"x"}},
    SetCase{"QuietKeepsWarningsBack", "", {"-q", "dtaa", "x"}, "dtaa = x\n", 0, "",
            "dtaa", {"x"}}
), CaseName());

// Every operation that sets a value creates a missing file; an unset has
// nothing to comment out and creates none.
TEST(SetterFile, CreatesAMissingFileOnlyToSetAValue)
{
    Scratch scratch;
    std::string file = scratch.path("new.conf");
    for (const char *op : {"--unset", "--unset-all"}) {
        Outcome o = run_program(setter, {{"-f", file, op, "data"}, {}, ""});
        EXPECT_EQ(o.status, 1) << op;
        EXPECT_EQ(o.err, "voksetconf: cannot read " + file + ": No such file or directory\n");
        EXPECT_EQ(access(file.c_str(), F_OK), -1) << op;
    }
    for (std::vector<std::string> args : {std::vector<std::string>{"--replace-all", "data", "/x"},
                                          {"--set-all", "data", "/x"}, {"--add", "data", "/x"}}) {
        unlink(file.c_str());
        args.insert(args.begin(), {"-f", file});
        Outcome o = run_program(setter, {args, {}, ""});
        EXPECT_EQ(o.status, 0) << args[2] << ": " << o.err;
        EXPECT_EQ(read_file(file), "data = /x\n") << args[2];
    }
    // A new file gets the mode that the umask gives, as other editors
    // make it.
    unlink(file.c_str());
    mode_t before = umask(027);
    Outcome o = run_program(setter, {{"-f", file, "data", "/x"}, {}, ""});
    umask(before);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(file), "data = /x\n");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(SetterFile, MissingDirectoryIsNamed)
{
    Scratch scratch;
    std::string file = scratch.path("gone/vok.conf");
    Outcome o = run_program(setter, {{"-f", file, "data", "/x"}, {}, ""});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "voksetconf: cannot reach " + file + ": " + scratch.path("gone") +
                         ": No such file or directory\n");
}

// What is not a regular file is refused from its status alone: a device
// is never opened (its driver's open may key a transmitter), and nothing
// is locked or written.
TEST(SetterFile, NoDeviceFifoOrSocketIsOpened)
{
    Scratch scratch;
    std::string fifo = scratch.path("fifo.conf"), sock = scratch.path("sock.conf");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sock.c_str(), sock.size());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    close(s);
    struct Case {
        std::string file, kind;
    };
    for (const Case &c : {Case{fifo, "a FIFO"}, Case{sock, "a socket"}, Case{"/dev/null", "a character device"}}) {
        for (const char *dry : {"", "-n"}) {
            std::vector<std::string> args = {"-f", c.file, "data", "/x"};
            if (*dry != '\0')
                args.insert(args.begin(), dry);
            Outcome o = run_program(setter, {args, {}, ""});
            EXPECT_EQ(o.status, 1) << c.file;
            EXPECT_EQ(o.err, "voksetconf: cannot change " + c.file + ": it is not a regular file but " + c.kind + "\n");
        }
    }
    EXPECT_EQ(scratch.files(), (std::vector<std::string>{"fifo.conf", "sock.conf"}));
    // What it opens, as the system saw it: from /dev on, nothing but the
    // steps of the path, which open nothing (O_PATH): neither the device,
    // nor /dev to lock it.
    std::string trace = scratch.path("trace");
    Outcome traced = run_program("/usr/bin/strace", {{"-f", "-qq", "-e", "trace=open,openat,openat2", "-o", trace,
                                                      setter, "-f", "/dev/null", "data", "/x"}, {}, ""});
    if (traced.status != 1 || access(trace.c_str(), R_OK) != 0)
        GTEST_SKIP() << "strace cannot trace here: " << traced.err;
    std::istringstream lines(read_file(trace));
    unlink(trace.c_str());
    bool in_dev = false;
    for (std::string line; std::getline(lines, line);) {
        if (in_dev) {
            EXPECT_NE(line.find("O_PATH"), std::string::npos) << line;
        }
        in_dev = in_dev || line.find(", \"dev\", ") != std::string::npos;
    }
    EXPECT_TRUE(in_dev) << "the trace has no step into /dev";
}

// Only those who may change the file can hold its lock: a lock file beside
// it, mode 0600.  A lock on the directory itself, which any user who can
// read the directory can take, holds nothing back.
TEST(SetterFile, LockIsTheLockFileOfTheFile)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf"), lock = scratch.path(".vok.conf.lock");
    write_file(file, "data = /old\n");
    int dir = open(scratch.path("").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    ASSERT_EQ(flock(dir, LOCK_EX), 0);
    Outcome free = run_program(setter, {{"-f", file, "data", "/new"}, {}, ""});
    close(dir);
    EXPECT_EQ(free.status, 0) << free.err;
    struct stat st;
    ASSERT_EQ(stat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    int held = open(lock.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    Outcome o = run_program(setter, {{"-f", file, "data", "/newer"}, {}, ""});
    close(held);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "voksetconf: cannot change " + file + ": its lock " + lock +
                         " was held by another process for 5 seconds; nothing was changed\n");
    EXPECT_EQ(read_file(file), "data = /new\n");
}

// A write lease of another process (which the kernel lets it keep for
// its lease-break time, 45 s by default) on the file or on its lock file
// holds the setter back no longer than another run's lock would.
TEST(SetterFile, LeaseHoldsItBackNoLongerThanALock)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf"), lock = scratch.path(".vok.conf.lock");
    write_file(file, "data = /old\n");
    ASSERT_EQ(run_program(setter, {{"-f", file, "data", "/new"}, {}, ""}).status, 0);
    struct Case {
        std::string leased, err;
    };
    for (const Case &c : {Case{file, "voksetconf: cannot read " + file + ": another process holds a lease on it "
                                     "(F_SETLEASE) and kept it for 5 seconds\n"},
                          Case{lock, "voksetconf: cannot change " + file + ": cannot open the lock file " + lock +
                                     ": another process holds a lease on it (F_SETLEASE) and kept it for 5 seconds\n"}}) {
        // The holder ignores the kernel's request to let go (SIGIO).
        std::string holder = "import fcntl, os, signal, sys, time\n"
                             "signal.signal(signal.SIGIO, signal.SIG_IGN)\n"
                             "fd = os.open(sys.argv[1], os.O_RDONLY)\n"
                             "try:\n    fcntl.fcntl(fd, fcntl.F_SETLEASE, fcntl.F_WRLCK)\n"
                             "except OSError as e:\n    print(e, flush=True); sys.exit(1)\n"
                             "print('held', os.getpid(), flush=True)\ntime.sleep(60)\n";
        write_file(scratch.path("holder.py"), holder);
        std::FILE *p = popen(("exec python3 " + scratch.path("holder.py") + " " + c.leased + " 2>&1").c_str(), "r");
        ASSERT_NE(p, nullptr);
        char said[256] = "";
        bool held = std::fgets(said, sizeof said, p) != nullptr && std::strncmp(said, "held ", 5) == 0;
        if (!held) {
            pclose(p);
            GTEST_SKIP() << "cannot take a lease here: " << said;
        }
        auto begun = std::chrono::steady_clock::now();
        Outcome o = run_program(setter, {{"-f", file, "data", "/newer"}, {}, ""});
        auto took = std::chrono::steady_clock::now() - begun;
        kill(static_cast<pid_t>(std::strtol(said + 5, nullptr, 10)), SIGTERM);
        pclose(p);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, c.err);
        EXPECT_LT(took, std::chrono::seconds(20)) << "it waited for the kernel to break the lease";
        EXPECT_EQ(read_file(file), "data = /new\n");
    }
}

// A file far larger than a configuration can be (here a sparse one, which
// takes nothing on disk) is refused before it is read.
TEST(SetterFile, RefusesAHugeFileBeforeReadingIt)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    write_file(file, "data = /old\n");
    ASSERT_EQ(truncate(file.c_str(), 1L << 30), 0);
    Outcome o = run_program(setter, {{"-f", file, "data", "/new"}, {}, ""});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "voksetconf: refusing to change " + file + ": it is 1073741824 bytes long, and a configuration "
                     "file is at most 67108864 bytes\n");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 1L << 30);
    EXPECT_LT(st.st_blocks, 1024) << "it was written out";
}

// A path that ends with "/" names a directory: what stands there instead
// is named.
TEST(SetterFile, TrailingSlashSaysWhatIsNotADirectory)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf"), missing = scratch.path("none.conf");
    write_file(file, "data = /old\n");
    std::string dir = scratch.path("");
    dir.pop_back();
    struct Case {
        std::string path, err;
    };
    for (const Case &c : {Case{file + "/", file + " is not a directory"}, Case{file + "//", file + " is not a directory"},
                          Case{missing + "/", missing + " does not exist, and a path that ends with \"/\" names a directory"},
                          Case{dir + "/", "it is a directory"}}) {
        Outcome o = run_program(setter, {{"-f", c.path, "data", "/x"}, {}, ""});
        EXPECT_EQ(o.status, 1) << c.path;
        EXPECT_EQ(o.err, "voksetconf: cannot change " + c.path + ": " + c.err + "\n");
    }
    EXPECT_EQ(scratch.files(), std::vector<std::string>{"vok.conf"});
}

// The names of the lock and of the temporary file fit in a directory
// entry whatever the length of the file's name.
TEST(SetterFile, ChangesAFileWithTheLongestName)
{
    Scratch scratch;
    std::string name = std::string(250, 'n') + ".conf", file = scratch.path(name);
    write_file(file, "data = /old\n");
    for (const char *value : {"/new", "/newer"}) {
        Outcome o = run_program(setter, {{"-f", file, "data", value}, {}, ""});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(read_file(file), "data = "s + value + "\n");
    }
    std::vector<std::string> files = scratch.files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(files[0].starts_with("." + std::string(100, 'n')) && files[0].ends_with(".lock")) << files[0];
}

// Temporary files that a killed run left are removed by the next one;
// other files that merely look alike stay.
TEST(SetterFile, RemovesTemporariesOfDeadRuns)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    write_file(file, "data = /old\n");
    for (const char *name : {".vok.conf.4242.0.6b2a4b7c.tmp", ".vok.conf.17.3.1.tmp", ".vok.conf.x.tmp",
                             ".vok.conf.1.2.tmp", ".other.conf.1.2.3.tmp"})
        write_file(scratch.path(name), "left\n");
    Outcome o = run_program(setter, {{"-f", file, "logs", "NO"}, {}, ""});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(scratch.files(),
              (std::vector<std::string>{".other.conf.1.2.3.tmp", ".vok.conf.1.2.tmp", ".vok.conf.lock", ".vok.conf.x.tmp",
                                        "vok.conf"}));
}

// Other names of the file cannot be replaced with it: they keep the old
// text, and the setter says so.
TEST(SetterFile, OtherHardLinksKeepTheOldTextWithAWarning)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf"), other = scratch.path("other.conf");
    write_file(file, "data = /old\n");
    ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
    Outcome o = run_program(setter, {{"-f", file, "data", "/new"}, {}, ""});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "voksetconf: warning: " + file + " has 1 other names (hard links), which keep the old text\n");
    EXPECT_EQ(read_file(file), "data = /new\n");
    EXPECT_EQ(read_file(other), "data = /old\n");
}

TEST(SetterFile, ChoosesTheFileAsVokgetconfDoes)
{
    Scratch scratch;
    std::string file = scratch.path("env.conf");
    write_file(file, "logs = OK\n");
    Outcome o = run_program(setter, {{"logs", "NO"}, {"VOKCONF=" + file}, ""});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(file), "logs = NO\n");
}

// A symbolic link stays a link, and the file it leads to keeps its mode,
// owner and group.
TEST(SetterFile, FollowsLinksAndKeepsModeAndOwner)
{
    Scratch scratch;
    std::string file = scratch.path("real.conf"), link = scratch.path("link.conf");
    write_file(file, "logs = OK\n");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(symlink("real.conf", link.c_str()), 0);
    Outcome o = run_program(setter, {{"-f", link, "logs", "NO"}, {}, ""});
    EXPECT_EQ(o.status, 0) << o.err;
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file(file), "logs = NO\n");
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
}

TEST(SetterFile, DryRunPrintsTheDiffAndChangesNothing)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    std::string before = "# 1\n# 2\n# 3\n# 4\nsysm = a\n# 6\n# 7\n# 8\n# 9\n# 10\n# 11\nSYSM = b\nlast = x";
    write_file(file, before);
    Outcome o = run_program(setter, {{"-f", file, "-n", "--replace-all", "sysm", "c"}, {}, ""});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(file), before);
    // Six lines between two changes are the contexts of both: one hunk,
    // as diff -u makes it.
    EXPECT_EQ(o.out, "--- " + file + "\n+++ " + file + "\n"
                     "@@ -2,12 +2,12 @@\n # 2\n # 3\n # 4\n-sysm = a\n+#sysm = a\n # 6\n # 7\n # 8\n"
                     " # 9\n # 10\n # 11\n-SYSM = b\n+SYSM = c\n last = x\n"
                     "\\ No newline at end of file\n");

    Outcome added = run_program(setter, {{"-n", "-f", file, "data", "/x"}, {}, ""});
    EXPECT_EQ(added.out, "--- " + file + "\n+++ " + file + "\n"
                         "@@ -10,4 +10,5 @@\n # 10\n # 11\n SYSM = b\n-last = x\n\\ No newline at end of file\n"
                         "+last = x\n+data = /x\n");
    EXPECT_EQ(read_file(file), before);
}

// --batch: the changes of standard input, one after the other, in one
// replacement of the file; a later change of a key sees the earlier one;
// -n shows them in one diff; a malformed batch changes nothing.
TEST(SetterBatch, ChangesInOneReplacement)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf"), batch = scratch.path("batch");
    const std::string before = "data = /old\nsysm = a\nsysm = b\nlast = x";
    write_file(file, before);
    write_file(batch, "set\0data\0" "1\0/new\0set-all\0sysm\0" "3\0c\0b\0a\0add\0logs\0" "1\0NO\0"
                      "unset\0sysm\0" "1\0b\0set\0logs\0" "1\0OK\0"s);
    Invocation how{{"-n", "-f", file, "--batch"}, {}, ""};
    how.stdin_path = batch;
    Outcome dry = run_program(setter, how);
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out, "--- " + file + "\n+++ " + file + "\n@@ -1,4 +1,6 @@\n-data = /old\n+data = /new\n sysm = a\n"
                       "-sysm = b\n-last = x\n\\ No newline at end of file\n+#sysm = b\n+sysm = c\n+last = x\n"
                       "+logs = OK\n");
    EXPECT_EQ(read_file(file), before);
    how.args = {"-f", file, "--batch"};
    Outcome o = run_program(setter, how);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(file), "data = /new\nsysm = a\n#sysm = b\nsysm = c\nlast = x\nlogs = OK\n");
    EXPECT_EQ(values_of(file, "sysm"), (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(scratch.files(), (std::vector<std::string>{".vok.conf.lock", "batch", "vok.conf"}));

    struct Bad {
        std::string batch, err;
    };
    for (const Bad &b : {Bad{"set\0data\0" "2\0a\0b\0"s, "change 1 on standard input: 2 values do not suit set, or fewer follow"},
                         Bad{"set\0data\0" "1\0a\0move\0data\0" "0\0"s,
                             "change 2 on standard input: \"move\" is no operation: set, add, replace-all, set-all, "
                             "unset or unset-all"},
                         Bad{"set\0data\0" "1\0a"s, "the changes on standard input end in the middle of a field: "
                                                  "each field ends with a zero byte"},
                         Bad{"set\0data\0" "1\0a\0set\0logs\0" "1\0x\ny\0"s,
                             "change 2 (\"logs\"): the value holds a line feed, which would end the line: a value is "
                             "one line"},
                         Bad{"set\0data\0" "1\0/z\0set\0sysm\0" "1\0x\0"s,
                             "change 2 (\"sysm\"): \"sysm\" has 2 values; say which is meant: --replace-all sets it "
                             "to one value, --add adds one more"},
                         Bad{""s, "no change on standard input"}}) {
        write_file(batch, b.batch);
        Outcome bad = run_program(setter, how);
        EXPECT_EQ(bad.status, 1) << b.err;
        EXPECT_EQ(bad.err, "voksetconf: " + b.err + "\n");
        EXPECT_EQ(read_file(file), "data = /new\nsysm = a\n#sysm = b\nsysm = c\nlast = x\nlogs = OK\n");
    }
}

// Sets and unsets again and again, as a configuration tool runs them,
// converge on one line of the keyword.
TEST(SetterFile, SetAndUnsetAgainAndAgainLeaveOneLine)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    write_file(file, "# vok.conf\n#sysm = n0call\nlogs = OK\n");
    for (int round = 0; round < 4; ++round) {
        Outcome set = run_program(setter, {{"-f", file, "sysm", "n1"}, {}, ""});
        EXPECT_EQ(set.status, 0) << set.err;
        EXPECT_EQ(read_file(file), "# vok.conf\nsysm = n1\nlogs = OK\n");
        Outcome unset = run_program(setter, {{"-f", file, "--unset", "sysm"}, {}, ""});
        EXPECT_EQ(unset.status, 0) << unset.err;
        EXPECT_EQ(read_file(file), "# vok.conf\n#sysm = n1\nlogs = OK\n");
    }
}

// --edit with a scripted editor: what is saved, what is not, and that the
// private copy is gone on every way out but the one that keeps it.
class SetterEdit : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir(tmp_.c_str(), 0700), 0);
        write_file(file_, "data = /old\n");
    }
    // Runs voksetconf --edit with the editor script body (its $1 the copy).
    Outcome edit(const std::string &body)
    {
        write_file(editor_, "#!/bin/sh\n" + body);
        chmod(editor_.c_str(), 0755);
        return run_program(setter, {{"-f", file_, "--edit"},
                                    {"EDITOR=" + editor_, "VISUAL=", "TMPDIR=" + tmp_, "PATH=/usr/bin:/bin"},
                                    ""});
    }
    std::vector<std::string> copies() const
    {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto &e : std::filesystem::directory_iterator(tmp_, ignored))
            names.push_back(e.path().filename().string());
        return names;
    }

    Scratch scratch_;
    std::string file_ = scratch_.path("vok.conf"), editor_ = scratch_.path("editor"), tmp_ = scratch_.path("tmp");
};

TEST_F(SetterEdit, SavesWhatTheCheckerFindsNothingIn)
{
    Outcome o = edit("printf 'data = /new\\nlogs = NO\\n' >\"$1\"\n");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(file_), "data = /new\nlogs = NO\n");
    EXPECT_EQ(copies(), std::vector<std::string>{});
}

TEST_F(SetterEdit, WritesNothingForAnUnchangedCopy)
{
    struct stat before {};
    stat(file_.c_str(), &before);
    Outcome o = edit("true\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "voksetconf: " + file_ + " is unchanged; nothing was written\n");
    struct stat after {};
    stat(file_.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(copies(), std::vector<std::string>{});
}

TEST_F(SetterEdit, SavesNothingThatTheCheckerWarnsOfWithoutATerminal)
{
    Outcome o = edit("printf 'data = /srv # main\\n' >\"$1\"\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find(file_ + ":1: warning: the \"#\" at character 13 does not start a comment"), std::string::npos)
        << o.out;
    EXPECT_EQ(o.err, "voksetconf: the checker warns of the edited file, and without a terminal to ask, nothing was "
                     "saved\n");
    EXPECT_EQ(read_file(file_), "data = /old\n");
    EXPECT_EQ(copies(), std::vector<std::string>{});
}

TEST_F(SetterEdit, AFailedEditorSavesNothing)
{
    Outcome o = edit("printf 'data = /new\\n' >\"$1\"; exit 3\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "voksetconf: the editor " + editor_ + " ended with status 3; nothing was saved\n");
    EXPECT_EQ(read_file(file_), "data = /old\n");
    EXPECT_EQ(copies(), std::vector<std::string>{});
}

TEST_F(SetterEdit, KeepsTheCopyWhenTheFileChangedMeanwhile)
{
    Outcome o = edit("printf 'data = /mine\\n' >\"$1\"; printf 'logs = NO\\n' >>'" + file_ + "'\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(read_file(file_), "data = /old\nlogs = NO\n");
    std::vector<std::string> kept = copies();
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_TRUE(kept[0].starts_with("vok.conf.edit.")) << kept[0];
    EXPECT_EQ(read_file(tmp_ + "/" + kept[0]), "data = /mine\n");
    EXPECT_EQ(o.err, "voksetconf: another program changed " + file_ + " while it was edited; it was not "
                     "overwritten, and the edited copy is kept as " + tmp_ + "/" + kept[0] + "\n");
    struct stat st {};
    stat((tmp_ + "/" + kept[0]).c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0600U);
}

TEST_F(SetterEdit, ASignalRemovesTheCopy)
{
    // The editor's parent is the shell that runs it, or voksetconf itself
    // where the shell runs its last command in its own place.
    Outcome o = edit("p=$PPID; [ \"$(cat /proc/$p/comm)\" = sh ] && p=$(awk '{print $4}' /proc/$p/stat)\n"
                     "printf 'data = /new\\n' >\"$1\"; kill -TERM $p; sleep 1\n");
    EXPECT_EQ(o.status, 128 + SIGTERM);
    EXPECT_EQ(read_file(file_), "data = /old\n");
    EXPECT_EQ(copies(), std::vector<std::string>{});
}

// A batch that leaves every line as it was writes nothing; a keyword that
// is not a built-in one is warned of once, however many changes name it.
TEST(SetterBatch, WritesNothingWhereItEndsAsItBeganAndWarnsOnce)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf"), batch = scratch.path("batch");
    write_file(file, "data = /old\n");
    write_file(batch, "set\0data\0" "1\0/new\0set\0data\0" "1\0/old\0"s);
    Invocation how{{"-f", file, "--batch"}, {}, ""};
    how.stdin_path = batch;
    Outcome same = run_program(setter, how);
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(read_file(file), "data = /old\n");
    EXPECT_EQ(scratch.files(), (std::vector<std::string>{"batch", "vok.conf"}));

    write_file(batch, "add\0wxyz\0" "1\0a\0add\0wxyz\0" "1\0b\0add\0wxyz\0" "1\0c\0"s);
    Outcome added = run_program(setter, how);
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.err, "voksetconf: warning: \"wxyz\" is not a built-in keyword\n");
    EXPECT_EQ(values_of(file, "wxyz"), (std::vector<std::string>{"c", "b", "a"}));
}

TEST(SetterUsage, HelpVersionAndWrongCommandLines)
{
    Outcome help = run_program(setter, {{"--help"}, {}, ""});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("usage: voksetconf [-f configfile] [-n] [-q] KEY VALUE\n")) << help.out;
    Outcome version = run_program(setter, {{"--version"}, {}, ""});
    EXPECT_EQ(version.out, "voksetconf 7.04j\n");
    for (std::vector<std::string> args : {std::vector<std::string>{"data"}, {"--unset-all", "data", "x"},
                                          {"--add", "--unset", "data"}, {"-x"}, {"-f", "-", "data", "x"},
                                          {"--set-all", "data"}, {"--batch", "data", "x"},
                                          {"--batch", "--add", "data", "x"}}) {
        Outcome o = run_program(setter, {args, {}, ""});
        EXPECT_EQ(o.status, 2) << args[0];
        EXPECT_NE(o.err.find("usage: voksetconf"), std::string::npos) << o.err;
    }
    EXPECT_EQ(run_program(setter, {{"-f", "-", "data", "x"}, {}, ""}).err.substr(0, 44),
              "voksetconf: cannot change standard input\nusa");
    // An option after KEY is taken as a value: said so, not the whole help.
    Outcome late = run_program(setter, {{"data", "/srv/x", "-n"}, {}, ""});
    EXPECT_EQ(late.status, 2);
    EXPECT_EQ(late.err, "voksetconf: options go before KEY: \"-n\" after it is taken as a value; write voksetconf "
                        "-n data ...\nTry 'voksetconf --help' for more information.\n");
    // Options come first, so that a value may begin with a hyphen.
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    Outcome dash = run_program(setter, {{"-f", file, "secu", "-1 4 59"}, {}, ""});
    EXPECT_EQ(dash.status, 0) << dash.err;
    EXPECT_EQ(read_file(file), "secu = -1 4 59\n");
}

// Every failure on the way to the new file leaves the old one byte for
// byte, and no temporary file beside it.
struct FaultCase {
    const char *name;
    std::string fault;
    std::string reason;
};

void PrintTo(const FaultCase &c, std::ostream *os) { *os << c.name; }

class SetterFault : public testing::TestWithParam<FaultCase> {};

TEST_P(SetterFault, LeavesTheOldFile)
{
    const FaultCase &c = GetParam();
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    const std::string before = "data = /old\nlogs = OK\n";
    write_file(file, before);
    Outcome o = run_program(VOKSETCONF_FAULTS, {{"-f", file, "data", "/new"}, {"VOK_IO_FAULT=" + c.fault}, ""});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "voksetconf: cannot write " + file + ": " + c.reason + "; it was left as it was\n");
    EXPECT_EQ(read_file(file), before);
    EXPECT_EQ(scratch.files(), file_alone);
}

INSTANTIATE_TEST_SUITE_P(Faults, SetterFault, testing::Values(
    FaultCase{"NoSpace", "write:" + std::to_string(ENOSPC), "No space left on device"},
    FaultCase{"Quota", "write:" + std::to_string(EDQUOT), "Disk quota exceeded"},
    FaultCase{"WriteError", "write:" + std::to_string(EIO), "Input/output error"},
    FaultCase{"FsyncError", "fsync:" + std::to_string(EIO), "Input/output error"},
    FaultCase{"ModeRefused", "fchmod:" + std::to_string(EPERM),
              "cannot give the new file the mode 0644: Operation not permitted"},
    FaultCase{"NamingRefused", "linkat:" + std::to_string(EIO) + ":1", "Input/output error"},
    FaultCase{"RenameRefused", "renameat:" + std::to_string(EXDEV), "Invalid cross-device link"},
    FaultCase{"NoUnnamedFileAndNoRoom", "openat:" + std::to_string(ENOSPC), "No space left on device"}
), CaseName());

// After the rename the change is made: a failed sync of the directory
// says so, with a status of its own, so that a script does not make the
// change twice.
TEST(SetterAfterRename, FailedSyncSaysTheChangeWasMade)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    write_file(file, "sysm = n0call\n");
    Outcome o = run_program(VOKSETCONF_FAULTS, {{"-f", file, "--add", "sysm", "n1call"},
                                                {"VOK_IO_FAULT=fsync:" + std::to_string(EIO) + ":2"}, ""});
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.err, "voksetconf: " + file + " was changed, but syncing its directory failed: Input/output error; "
                     "the change may not survive a crash of the system\n");
    EXPECT_EQ(read_file(file), "sysm = n0call\nsysm = n1call\n");
    EXPECT_EQ(scratch.files(), file_and_lock);
}

// Standard output that fails to close once the file is replaced does not
// make the change look undone.
TEST(SetterAfterRename, FailedCloseOfStandardOutputSaysTheChangeWasMade)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    write_file(file, "data = /old\n");
    Outcome o = run_program(VOKSETCONF_FAULTS, {{"-f", file, "data", "/new"},
                                                {"VOK_IO_FAULT=fclose:" + std::to_string(EIO)}, ""});
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.err, "voksetconf: write error: Input/output error\n");
    EXPECT_EQ(read_file(file), "data = /new\n");
}

// A write past the file-size limit is a failed write like any other: no
// SIGXFSZ ends the program silently.
TEST(SetterFault, FileSizeLimitIsAFailedWrite)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    std::string before;
    for (int i = 0; i < 500; ++i)
        before += "k" + std::to_string(i) + " = a value of some length\n";
    write_file(file, before);
    Outcome o = run_program("/bin/sh", {{"-c", "ulimit -f 4 && exec \"$0\" \"$@\"", setter, "-q", "-f", file, "data",
                                         "/new"},
                                        {}, ""});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "voksetconf: cannot write " + file + ": File too large; it was left as it was\n");
    EXPECT_EQ(read_file(file), before);
    EXPECT_EQ(scratch.files(), file_alone);
}

// Where the unnamed file cannot be given a name (no /proc, no capability
// to name it by its descriptor), a named temporary file takes its place.
TEST(SetterFaultNamed, FallsBackWhenTheUnnamedFileCannotBeNamed)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    write_file(file, "data = /old\n");
    Outcome o = run_program(VOKSETCONF_FAULTS, {{"-f", file, "data", "/new"},
                                                {"VOK_IO_FAULT=linkat:" + std::to_string(ENOENT) + ":1+"}, ""});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(file), "data = /new\n");
    EXPECT_EQ(scratch.files(), file_and_lock);
}

// Where the file system has no unnamed files, a named temporary file is
// used, and removed again when the write fails.
TEST(SetterFaultNamed, RemovesItsTemporaryFile)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    write_file(file, "data = /old\n");
    Outcome o = run_program(VOKSETCONF_FAULTS, {{"-f", file, "data", "/new"},
                                                {"VOK_IO_FAULT=openat:" + std::to_string(EOPNOTSUPP)}, ""});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(file), "data = /new\n");
    EXPECT_EQ(scratch.files(), file_and_lock);
}

// Each allocation failing in turn: the change is made in full, or refused
// with "out of memory" and the file left as it was.
TEST(SetterAllocSweep, ChangesInFullOrNotAtAll)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    const std::string before = "sysm = a\nlogs = OK\nsysm = b\n";
    const std::string after = "#sysm = a\nlogs = OK\nsysm = c\n";
    std::vector<std::string> args = {"-f", file, "--replace-all", "sysm", "c"};
    write_file(file, before);
    long total = allocations(VOKSETCONF_ALLOC, args);
    ASSERT_EQ(read_file(file), after);
    ASSERT_GT(total, 0);
    for (long k = 1; k <= total; ++k)
        for (const char *mode : {"", "+"}) {
            write_file(file, before);
            std::string fail = "VOK_ALLOC_FAIL=" + std::to_string(k) + mode;
            Outcome o = run_program(VOKSETCONF_ALLOC, {args, {fail}, ""});
            SCOPED_TRACE(fail);
            if (o.status == 0) {
                EXPECT_EQ(read_file(file), after);
            } else {
                EXPECT_EQ(o.status, 1);
                EXPECT_EQ(o.err, "voksetconf: out of memory; nothing was changed\n");
                EXPECT_EQ(read_file(file), before);
            }
            EXPECT_EQ(scratch.files(), file_and_lock);
        }
}

// The setter between its steps, through the hook of the fault injector:
// what another process does to the file system there.
Outcome run_with_hook(const std::vector<std::string> &args, const std::string &hook)
{
    return run_program(VOKSETCONF_FAULTS, {args, {"PATH=/usr/bin:/bin", "VOK_IO_HOOK=" + hook}, ""});
}

// Whoever may rename a directory on the path swaps it for a link to
// another directory while the file is read: the change still goes to the
// directory that was resolved, never to the other one.
TEST(SetterRaces, DirectorySwappedAfterResolvingIsNotFollowed)
{
    Scratch scratch;
    ASSERT_EQ(mkdir(scratch.path("conf").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(scratch.path("decoy").c_str(), 0755), 0);
    write_file(scratch.path("conf/vok.conf"), "data = /old\n");
    write_file(scratch.path("decoy/vok.conf"), "data = /decoy\n");
    std::string swap = "mv " + scratch.path("conf") + " " + scratch.path("moved") + " && ln -s decoy " +
                       scratch.path("conf");
    Outcome o = run_with_hook({"-f", scratch.path("conf/vok.conf"), "data", "/new"}, "read:1:" + swap);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(scratch.path("decoy/vok.conf")), "data = /decoy\n");
    EXPECT_EQ(read_file(scratch.path("moved/vok.conf")), "data = /new\n");
    for (const char *f : {"moved/vok.conf", "decoy/vok.conf"})
        unlink(scratch.path(f).c_str());
    unlink(scratch.path("conf").c_str());
    rmdir(scratch.path("moved").c_str());
    rmdir(scratch.path("decoy").c_str());
}

// A line that another program appends between the read and the rename is
// not lost: the file is read and the change planned again.
TEST(SetterRaces, ChangeByAnotherProgramMeanwhileIsKept)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    write_file(file, "data = /old\n");
    Outcome o = run_with_hook({"-f", file, "--add", "sysm", "n1call"}, "fsync:1:echo 'logs = NO' >> " + file);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(file), "data = /old\nlogs = NO\nsysm = n1call\n");
    EXPECT_EQ(scratch.files(), file_and_lock);
}

// What another program appends in the instant between the last check
// and the rename goes to the old file: it is carried over to the new one.
TEST(SetterRaces, AppendJustBeforeTheRenameIsCarriedOver)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    write_file(file, "data = /old\n");
    Outcome o = run_with_hook({"-f", file, "--add", "sysm", "n1call"}, "renameat:1:echo 'logs = NO' >> " + file);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(file), "data = /old\nsysm = n1call\nlogs = NO\n");
    EXPECT_EQ(scratch.files(), file_and_lock);
}

// A program that appends to the new file by name while another still
// appends to the old one (here through a second name of it): the bytes
// carried over from the old file go after the new file's own appends, not
// over them.
TEST(SetterRaces, CarriedBytesGoAfterWhatTheNewFileGotMeanwhile)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf"), other = scratch.path("other-name");
    write_file(file, "data = /old\n");
    ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
    Outcome o = run_with_hook({"-f", file, "--add", "sysm", "n1call"},
                              "fsync:2:echo 'beacon = from a writer of the new file' >> " + file +
                                  " && echo 'motd = old' >> " + other);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(file), "data = /old\nsysm = n1call\nbeacon = from a writer of the new file\nmotd = old\n");
}

// The old file rewritten in place (truncated and written again, as cp
// does) after a first append was carried: nothing of the rewritten text
// is carried as if it were an append, and the loss is reported.
TEST(SetterRaces, RewriteOfTheOldFileIsNotCarried)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf"), other = scratch.path("other-name");
    write_file(file, "data = /old\n");
    ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
    Outcome o = run_with_hook({"-f", file, "--add", "sysm", "n1call"},
                              "renameat:1:echo 'motd = appended' >> " + file +
                                  "\nfsync:3:printf 'written again by another program\\ndata = /elsewhere\\n' > " +
                                  other);
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.err, "voksetconf: warning: " + file + " has 1 other names (hard links), which keep the old text\n"
                     "voksetconf: " + file + " was changed, but another program rewrote the old file in the instant "
                     "it was replaced, and what it wrote there is not in the new one\n");
    EXPECT_EQ(read_file(file), "data = /old\nsysm = n1call\nmotd = appended\n");
}

TEST(SetterRaces, FileThatKeepsChangingIsRefused)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    write_file(file, "data = /old\n");
    Outcome o = run_with_hook({"-f", file, "--add", "sysm", "n1call"}, "fsync:1+:echo '#' >> " + file);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "voksetconf: another program changed " + file +
                         " each time it was read (5 times); nothing was changed\n");
    EXPECT_EQ(read_file(file), "data = /old\n#\n#\n#\n#\n#\n");
    EXPECT_EQ(scratch.files(), file_alone);
}

pid_t start(const std::vector<std::string> &args, const std::string &program = setter,
            std::vector<std::string> env = {})
{
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    if (const char *prefix = std::getenv("QEMU_LD_PREFIX"))
        env.push_back(std::string("QEMU_LD_PREFIX=") + prefix);
    std::vector<char *> p, e;
    for (std::string &a : argv)
        p.push_back(a.data());
    p.push_back(nullptr);
    for (std::string &v : env)
        e.push_back(v.data());
    e.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    posix_spawn(&pid, program.c_str(), &actions, nullptr, p.data(), e.data());
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int finish(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// A program that appends lines by name and takes no lock, while changes
// are made: none of its lines is lost, on tmpfs, where a directory sync
// takes no time, as on the file system of /tmp.
TEST(SetterConcurrency, AppendsOfAProgramWithoutTheLockAreKept)
{
    std::vector<std::string> places = {"/tmp"};
    struct stat shm;
    if (stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && access("/dev/shm", W_OK) == 0)
        places.push_back("/dev/shm");
    for (const std::string &place : places) {
        std::string dir = place + "/vok-appends-XXXXXX";
        ASSERT_NE(mkdtemp(dir.data()), nullptr) << place;
        std::string file = dir + "/vok.conf";
        write_file(file, "data = /old\n");
        constexpr int lines = 400;
        std::thread writer([&file] {
            for (int i = 0; i < lines; ++i) {
                int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
                std::string line = "k" + std::to_string(i) + " = appended\n";
                if (fd >= 0 && write(fd, line.data(), line.size()) < 0)
                    std::perror("write");
                if (fd >= 0)
                    close(fd);
                usleep(300);
            }
        });
        std::vector<std::string> added;
        for (int round = 0; round < 40; ++round) {
            std::string call = "n" + std::to_string(round);
            if (finish(start({"-q", "-f", file, "--add", "sysm", call})) == 0)
                added.push_back(call);
        }
        writer.join();
        std::string text = read_file(file);
        std::filesystem::remove_all(dir);
        int lost = 0;
        for (int i = 0; i < lines; ++i)
            lost += text.find("k" + std::to_string(i) + " = appended\n") == std::string::npos ? 1 : 0;
        EXPECT_EQ(lost, 0) << place << ": lines of the other program lost";
        for (const std::string &call : added)
            EXPECT_NE(text.find("sysm = " + call + "\n"), std::string::npos) << place << ": a change lost";
    }
}

// Two writers on one file at once never lose either change.
TEST(SetterConcurrency, TwoWritersKeepBothChanges)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    for (int round = 0; round < 60; ++round) {
        write_file(file, "# shared\n");
        std::string v = std::to_string(round);
        pid_t a = start({"-f", file, "data", "a" + v});
        pid_t b = start({"-f", file, "logs", "b" + v});
        ASSERT_EQ(finish(a), 0);
        ASSERT_EQ(finish(b), 0);
        EXPECT_EQ(values_of(file, "data"), std::vector<std::string>{"a" + v}) << "round " << round;
        EXPECT_EQ(values_of(file, "logs"), std::vector<std::string>{"b" + v}) << "round " << round;
    }
    EXPECT_EQ(scratch.files(), file_and_lock);
}

// Killed at each of its steps (through the hook of the fault injector,
// which runs a command just before a call: here one that kills the setter
// itself), the setter leaves the old file or the new one, and the next run
// removes a temporary file that the kill left between naming and renaming
// it.  Before the rename the file is the old one; after it, the new one.
TEST(SetterKilled, AtEachStepLeavesTheOldFileOrTheNew)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    const std::string before = "data = /old\nlogs = OK\n", after = "data = /new\nlogs = OK\n";
    struct Step {
        std::string hook;
        bool renamed;
    };
    for (const Step &step : {Step{"read:1", false}, Step{"openat:1", false}, Step{"write:1", false},
                             Step{"fsync:1", false}, Step{"linkat:1", false}, Step{"renameat:1", false},
                             Step{"fsync:2", true}}) {
        for (const std::vector<std::string> &how : {std::vector<std::string>{},
                                                    {"VOK_IO_FAULT=openat:" + std::to_string(EOPNOTSUPP)}}) {
            // A named temporary file is named as it is made: no link.
            if (!how.empty() && step.hook == "linkat:1")
                continue;
            write_file(file, before);
            std::vector<std::string> env = how;
            env.push_back("PATH=/usr/bin:/bin");
            env.push_back("VOK_IO_HOOK=" + step.hook + ":kill -KILL $PPID");
            Outcome o = run_program(VOKSETCONF_FAULTS, {{"-f", file, "data", "/new"}, env, ""});
            std::string where = step.hook + (how.empty() ? "" : ", named temporary file");
            EXPECT_EQ(o.status, 128 + SIGKILL) << where;
            EXPECT_EQ(read_file(file), step.renamed ? after : before) << where;
            ASSERT_EQ(run_program(setter, {{"-f", file, "logs", "NO"}, {}, ""}).status, 0) << where;
            EXPECT_EQ(scratch.files(), file_and_lock) << where << ": a temporary file stayed";
        }
    }
}

// Killed at moments of no step in particular, a short complement of the
// above: the file is the old one or the new one, never a half.
TEST(SetterKilled, AtRandomMomentsLeavesTheOldFileOrTheNew)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    std::string before;
    for (int i = 0; i < 2000; ++i)
        before += "k" + std::to_string(i) + " = value " + std::to_string(i) + "\n";
    std::string after = before + "data = /new\n";
    write_file(file, before);
    auto begun = std::chrono::steady_clock::now();
    ASSERT_EQ(finish(start({"-q", "-f", file, "data", "/new"})), 0);
    long run_us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begun).count();
    SeededRandom random(7);
    for (int round = 0; round < 20; ++round) {
        write_file(file, before);
        pid_t pid = start({"-q", "-f", file, "data", "/new"});
        usleep(static_cast<useconds_t>(random.next() % static_cast<unsigned>(run_us * 3 / 2 + 1)));
        kill(pid, SIGKILL);
        finish(pid);
        std::string now = read_file(file);
        ASSERT_TRUE(now == before || now == after) << "round " << round << ": a broken file";
        ASSERT_EQ(finish(start({"-q", "-f", file, "logs", "OK"})), 0);
        ASSERT_EQ(scratch.files(), file_and_lock) << "round " << round;
    }
}

// Every signal that ends a process and can be held waits while the file
// is replaced, also on the path of a named temporary file, which a signal
// that is not held would leave behind: a signal sent while the named new
// file is written, or just before the rename, ends the setter only once the
// change is made.
TEST(SetterSignals, HeldSignalsWaitForTheChange)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    const std::string before = "data = /old\n", after = "data = /new\n";
    for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGPROF, SIGXCPU, SIGVTALRM, SIGIO, SIGPWR, SIGSYS, SIGRTMIN + 3,
                    SIGRTMAX}) {
        for (const char *step : {"write:1", "renameat:1"}) {
            write_file(file, before);
            std::vector<std::string> env = {"PATH=/usr/bin:/bin", "VOK_IO_FAULT=openat:" + std::to_string(EOPNOTSUPP),
                                            "VOK_IO_HOOK=" + std::string(step) + ":kill -" + std::to_string(sig) +
                                                " $PPID"};
            Outcome o = run_program(VOKSETCONF_FAULTS, {{"-f", file, "data", "/new"}, env, ""});
            std::string where = "signal " + std::to_string(sig) + " at " + step;
            // Ended by a signal (qemu-user, which runs the programs of
            // other architectures, numbers real-time signals its own way).
            EXPECT_GT(o.status, 128) << where;
            EXPECT_EQ(read_file(file), after) << where;
            EXPECT_EQ(scratch.files(), file_and_lock) << where;
        }
    }
}

// The diff of -n holds every byte of the lines it shows, and hunks are
// cut where diff -u cuts them.
TEST(SetterDiff, EveryByteOfItsLines)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    write_file(file, "data = a\0b\nsysm = x\n"s);
    Outcome o = run_program(setter, {{"-n", "-f", file, "sysm", "y"}, {}, ""});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "--- " + file + "\n+++ " + file + "\n@@ -1,2 +1,2 @@\n data = a\0b\n-sysm = x\n+sysm = y\n"s);
}

TEST(SetterDiff, AsDiffUWritesIt)
{
    Scratch scratch;
    std::string file = scratch.path("vok.conf"), planned = scratch.path("planned");
    unsigned seed = 3;
    SeededRandom random(seed);
    auto next = [&random] { return random.next(); };
    const std::vector<std::string> shapes = {"sysm = a\n", "# c\n", "logs = OK\n", "\n", "#sysm = z\n"};
    for (int round = 0; round < 150; ++round) {
        std::string text;
        for (unsigned n = next() % 30; n > 0; --n)
            text += shapes[next() % shapes.size()];
        if (next() % 4 == 0 && !text.empty())
            text.pop_back();
        write_file(file, text);
        const char *ops[] = {"--replace-all", "--unset-all", "--add"};
        std::vector<std::string> change = {ops[next() % 3], next() % 2 ? "sysm" : "data"};
        if (change[0] != "--unset-all")
            change.push_back("v");
        std::vector<std::string> args = {"-q", "-n", "-f", file};
        args.insert(args.end(), change.begin(), change.end());
        Outcome o = run_program(setter, {args, {}, ""});
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(o.status, 0) << o.err;
        // The same change made to a copy, and diff -u of the two.
        std::filesystem::copy_file(file, planned, std::filesystem::copy_options::overwrite_existing);
        args = {"-q", "-f", planned};
        args.insert(args.end(), change.begin(), change.end());
        ASSERT_EQ(run_program(setter, {args, {}, ""}).status, 0);
        std::string diff = run_program("/usr/bin/diff", {{"-u", "--label", file, "--label", file, file, planned},
                                                        {}, ""}).out;
        EXPECT_EQ(o.out, diff) << text;
    }
}

// Values made of the format's special characters: each is written so that
// vokgetconf reads it back exactly and vokcheckconf warns of nothing, or,
// where no writing could do both, refused with the file untouched.
TEST(SetterOnRandomValues, ReadBackExactlyAndDrawNoWarning)
{
    const std::string pieces[] = {"#", "\"", "'", "=", " ", "\t", "a", "/x", " #", "\" ", "\" #"};
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    unsigned seed = 5;
    SeededRandom random(seed);
    auto next = [&random] { return random.next(); };
    int written = 0;
    for (int round = 0; round < 200; ++round) {
        std::string value;
        for (unsigned n = 1 + next() % 6; n > 0; --n)
            value += pieces[next() % std::size(pieces)];
        const std::string before = next() % 2 ? "sysm = old\n" : "sysm = old\r\n";
        write_file(file, before);
        Outcome o = run_program(setter, {{"-f", file, "sysm", value}, {}, ""});
        SCOPED_TRACE("value [" + value + "]");
        if (o.status != 0) {
            EXPECT_EQ(o.status, 1);
            EXPECT_NE(o.err.find("write it by hand"), std::string::npos) << o.err;
            EXPECT_EQ(read_file(file), before);
            continue;
        }
        ++written;
        EXPECT_EQ(values_of(file, "sysm"), std::vector<std::string>{value});
        std::set<std::string> warned = warnings_of(file);
        warned.erase(": warning: values end with a carriage return");
        EXPECT_TRUE(warned.empty()) << *warned.begin() << "\n" << read_file(file);
    }
    EXPECT_GT(written, 100) << "too few values were written to show anything";
}

// Seeded random files from the shapes of the fuzz corpus and random
// operations: afterwards vokgetconf -a shows what a model of the operation
// predicts, and every line the operation does not touch is unchanged.
struct Entry {
    std::string key, value;
};

std::vector<Entry> entries_of(const std::string &file)
{
    std::vector<Entry> entries;
    std::istringstream out(run_program(tool, {{"-a", "-f", file}, {}, ""}).out);
    for (std::string line; std::getline(out, line);)
        if (line.starts_with("s ")) {
            std::size_t tab = line.find('\t');
            entries.insert(entries.begin(), {line.substr(2, tab - 2), line.substr(tab + 1)});
        }
    return entries; // oldest first
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t lf = text.find('\n', at);
        std::size_t end = lf == std::string::npos ? text.size() : lf;
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

TEST(SetterOnRandomFiles, DoesWhatTheModelSays)
{
    const std::vector<std::string> shapes = {"data = /srv/a\n", "DATA=/srv/b\n", "database = x\n", "sysm\n",
                                             "# comment\n", "\n", "logs = \"OK\" # r\n", "  mess = m\r\n",
                                             "pg = p\n", "\x80 = high\n", "a\0b = z\n"s, "poph = \"\n", "x = y"};
    const std::vector<std::string> keys = {"data", "DATABASE", "sysm", "logs", "pg", "mess", "newk"};
    const std::vector<std::string> values = {"/v", " lead", "trail ", "\"q", "a # b", "", "x\"y", "'s'"};
    const std::vector<std::string> ops = {"", "--add", "--replace-all", "--unset", "--unset-all"};
    Scratch scratch;
    std::string file = scratch.path("vok.conf");
    unsigned seed = 99;
    SeededRandom random(seed);
    auto next = [&random] { return random.next(); };
    int changed = 0;
    for (int round = 0; round < 120; ++round) {
        std::string text;
        for (unsigned n = next() % 8; n > 0; --n) {
            const std::string &shape = shapes[next() % shapes.size()];
            if (!text.empty() && text.back() != '\n')
                text += "\n";
            text += shape;
        }
        write_file(file, text);
        std::vector<Entry> model = entries_of(file);
        const std::string &op = ops[next() % ops.size()];
        const std::string &key = keys[next() % keys.size()];
        const std::string &value = values[next() % values.size()];
        std::vector<std::string> args = {"-q", "-f", file};
        if (!op.empty())
            args.push_back(op);
        args.push_back(key);
        if (op != "--unset" && op != "--unset-all")
            args.push_back(value);
        Outcome o = run_program(setter, {args, {}, ""});
        SCOPED_TRACE("round " + std::to_string(round) + ": " + op + " " + key);

        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < model.size(); ++i)
            if (same_keyword(key, model[i].key))
                at.push_back(i);
        bool refused = (op.empty() || op == "--unset") && at.size() > 1;
        if ((op == "--unset" || op == "--unset-all") && at.empty()) {
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(read_file(file), text);
            continue;
        }
        if (refused || o.status != 0) {
            EXPECT_TRUE(refused || o.err.find("longer than 255") != std::string::npos) << o.err;
            EXPECT_EQ(o.status, 1) << o.err;
            EXPECT_EQ(read_file(file), text);
            continue;
        }
        ASSERT_EQ(o.status, 0) << o.err;
        ++changed;
        std::vector<Entry> want = model;
        if (at.empty()) {
            want.push_back({key.substr(0, 4), value});
        } else if (op == "--add") {
            // An added line goes right after the newest of the key, in the
            // spelling the file already uses.
            want.insert(want.begin() + static_cast<long>(at.back()) + 1, {want[at.back()].key, value});
        } else {
            for (std::size_t i = at.size(); i-- > 0;) {
                bool newest = i + 1 == at.size();
                if (newest && op != "--unset" && op != "--unset-all")
                    want[at[i]].value = value;
                else
                    want.erase(want.begin() + static_cast<long>(at[i]));
            }
        }
        std::vector<Entry> got = entries_of(file);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].key, want[i].key) << i;
            EXPECT_EQ(got[i].value, want[i].value) << i;
        }
        // Each old line is still there as it was, or commented out, or is
        // the one line whose value changed; at most one line is added.
        std::vector<std::string> before = lines_of(text), after = lines_of(read_file(file));
        ASSERT_GE(after.size(), before.size());
        ASSERT_LE(after.size(), before.size() + 1);
        if (after.size() > before.size()) {
            // The added line, wherever it went: the first that differs.
            std::size_t added = 0;
            while (added < before.size() && after[added] == before[added])
                ++added;
            after.erase(after.begin() + static_cast<long>(added));
        }
        int rewritten = 0;
        for (std::size_t i = 0; i < before.size(); ++i)
            if (after[i] != before[i] && after[i] != "#" + before[i])
                ++rewritten;
        EXPECT_LE(rewritten, 1);
    }
    EXPECT_GT(changed, 60) << "too few rounds changed the file to show anything";
}

} // namespace
