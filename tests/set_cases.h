// The changes of the setter as a table: the file before, the command line
// after -f FILE, and the file, the status and the messages after; what
// vokgetconf then reads of the key.  The plan's test runs each row in the
// process, the setter's test a few of them as a black box.
#ifndef SET_CASES_H
#define SET_CASES_H

#include <ostream>
#include <string>
#include <vector>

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

inline void PrintTo(const SetCase &c, std::ostream *os) { *os << c.name; }

inline std::vector<SetCase> set_cases()
{
    using namespace std::string_literals;
    const std::string long_value(300, 'v');
    const std::string long_line = "note=" + std::string(300, 'n') + "\n";
    // clang-format off
    return {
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
    };
    // clang-format on
}

#endif
