// vokcheckconf as a black box: the exact findings and exit status for
// fixture files, and agreement with what vokgetconf -a shows for the same
// file.

#include "black_box.h"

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

const std::string checker = VOKCHECKCONF;
const std::string tool = VOKGETCONF;
const std::string fixtures = FIXTURES_DIR;
const std::string examples = EXAMPLES_DIR;

struct CheckCase {
    const char *name;
    std::string file;
    std::string out; // with "F" standing for the path
    int status;
};

void PrintTo(const CheckCase &c, std::ostream *os) { *os << c.name; }

std::string with_path(std::string text, const std::string &path)
{
    std::string out;
    for (char c : text)
        out += c == '\x01' ? path : std::string(1, c);
    return out;
}

class Checker : public testing::TestWithParam<CheckCase> {};

TEST_P(Checker, ReportsExactly)
{
    const CheckCase &c = GetParam();
    std::string path = c.file == "vok.conf" ? examples + "/vok.conf" : fixtures + "/" + c.file;
    Outcome o = run_program(checker, {{"-f", path}, {}, ""});
    EXPECT_EQ(o.out, with_path(c.out, path));
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.status, c.status);
}

// \x01 stands for the path of the file in the expected findings.
#define F "\x01"

INSTANTIATE_TEST_SUITE_P(Findings, Checker, testing::Values(
    CheckCase{"CleanExample", "vok.conf",
              F ":19: note: keyword \"sysm\" is set on lines 19 and 18 (newest first): vokgetconf prints every "
                "value, and a program that reads one value takes line 19's\n", 0},
    CheckCase{"Empty", "empty.conf", "", 0},
    CheckCase{"CommentsOnly", "comments_only.conf", "", 0},
    CheckCase{"Typos", "check_typos.conf",
              F ":1: warning: unknown keyword \"dtaa\": did you mean \"data\"?\n"
              F ":2: warning: unknown keyword \"msk\": did you mean \"mask\"?\n"
              F ":3: note: keyword \"foo\" is not a built-in keyword\n", 1},
    CheckCase{"Spellings", "check_spellings.conf",
              F ":3: warning: \"database\" is the same keyword \"data\" as \"datadir\" on line 1, since only four "
                "characters count: this line overrides it\n"
              F ":3: note: keyword \"data\" is set on lines 3 and 1 (newest first): vokgetconf prints every value, "
                "and a program that reads one value takes line 3's\n", 1},
    CheckCase{"SpellingsAlternate", "check_spellings_mixed.conf",
              F ":2: warning: \"database\" is the same keyword \"data\" as \"data\" on line 1, since only four "
                "characters count: this line overrides it\n"
              F ":3: warning: \"database\" is the same keyword \"data\" as \"data\" on line 1, since only four "
                "characters count: this line overrides it\n"
              F ":4: warning: \"DATA\" is the same keyword \"DATA\" as \"database\" on line 3, since only four "
                "characters count: this line overrides it\n"
              F ":4: note: keyword \"DATA\" is set on lines 4, 3, 2 and 1 (newest first): vokgetconf prints every "
                "value, and a program that reads one value takes line 4's\n", 1},
    CheckCase{"RepeatedInCases", "repeated_keyword.conf",
              F ":3: note: keyword \"DATA\" is set on lines 3 and 1 (newest first): vokgetconf prints every value, "
                "and a program that reads one value takes line 3's\n"
              F ":5: warning: \"Message\" is the same keyword \"Mess\" as \"mess\" on line 4, since only four "
                "characters count: this line overrides it\n"
              F ":5: note: keyword \"Mess\" is set on lines 5, 4 and 2 (newest first): vokgetconf prints every "
                "value, and a program that reads one value takes line 5's\n", 1},
    CheckCase{"EveryLineCrlf", "crlf_lines.conf",
              F ":1: warning: every line ends with CR LF (5 lines): the value of 1 setting ends with a carriage "
                "return\n"
              F ":2: note: keyword \"name\" is not a built-in keyword\n"
              F ":3: note: keyword \"alon\" is not a built-in keyword\n"
              F ":3: note: keyword \"alon\" has no \"=\": its value is empty\n"
              F ":4: note: keyword \"empt\" is not a built-in keyword\n", 1},
    CheckCase{"SomeLinesCrlf", "check_crlf_mixed.conf",
              F ":1: warning: the value of keyword \"data\" ends with a carriage return (the line ends with CR "
                "LF)\n", 1},
    CheckCase{"NoEquals", "check_no_equals.conf",
              F ":1: warning: no \"=\" after keyword \"data\": its value is empty and \"/srv/vok\" is ignored\n"
              F ":2: note: keyword \"sysm\" has no \"=\": its value is empty\n", 1},
    CheckCase{"Quotes", "quoted_values.conf",
              F ":1: note: keyword \"path\" is not a built-in keyword\n"
              F ":2: note: keyword \"open\" is not a built-in keyword\n"
              F ":2: warning: the quote that opens the value of keyword \"open\" is never closed: the value runs "
                "to the end of the line\n"
              F ":3: note: keyword \"inne\" is not a built-in keyword\n"
              F ":3: warning: text after the closing quote of keyword \"inne\" is dropped: \" # remark\"\n"
              F ":4: note: keyword \"plai\" is not a built-in keyword\n", 1},
    CheckCase{"LongLines", "long_line.conf",
              F ":1: note: keyword \"note\" is not a built-in keyword\n"
              F ":1: warning: the line is longer than 255 characters: it is cut after character 255, and the "
                "rest is read as keyword \"tail\" with value \"rest\"\n"
              F ":1: note: keyword \"tail\" is not a built-in keyword\n"
              F ":2: warning: the line is longer than 255 characters: it is cut after character 255, and the "
                "rest is read as keyword \"mask\" with value \"7\"\n", 1},
    CheckCase{"ZeroBytes", "zero_byte.conf",
              F ":1: warning: a zero byte at character 14 ends the line: the rest of it is ignored\n"
              F ":2: warning: a zero byte at character 1 ends the line: the rest of it is ignored\n", 1},
    CheckCase{"NotGraphic", "high_bytes.conf",
              F ":1: note: keyword \"name\" is not a built-in keyword\n"
              F ":2: warning: the line starts with the byte \"\\x80\", which is not a graphic character: its "
                "keyword is empty\n"
              F ":3: note: keyword \"ab\" is not a built-in keyword\n", 1},
    CheckCase{"ByteOrderMark", "check_bom.conf",
              F ":1: warning: the file starts with a UTF-8 byte-order mark: the first line's keyword is read as "
                "the empty keyword\n", 1}
), CaseName());

using RunCase = BlackBoxCase;

class CheckerRun : public testing::TestWithParam<RunCase> {};

TEST_P(CheckerRun, StatusAndMessages) { expect_exact(checker, GetParam()); }

const std::string typos = fixtures + "/check_typos.conf";

INSTANTIATE_TEST_SUITE_P(CommandLine, CheckerRun, testing::Values(
    RunCase{"QuietWarnings", {"-q", "-f", typos}, {}, "", "", 1},
    RunCase{"QuietClean", {"-q", "-f", fixtures + "/empty.conf"}, {}, "", "", 0},
    RunCase{"VokconfChoosesFile", {"-q"}, {"VOKCONF=" + typos}, "", "", 1},
    RunCase{"MissingFile", {"-f", fixtures + "/no_such.conf"}, {}, "",
            "vokcheckconf: cannot read " + fixtures + "/no_such.conf: No such file or directory\n", 2},
    RunCase{"Directory", {"-f", fixtures}, {}, "", "vokcheckconf: cannot read " + fixtures + ": Is a directory\n", 2},
    RunCase{"EmptyVokconf", {}, {"VOKCONF="}, "", "vokcheckconf: cannot read : No such file or directory\n", 2}
), CaseName());

TEST(CheckerUsage, HelpAndRejectedArguments)
{
    Outcome help = run_program(checker, {{"-h"}, {}, ""});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("usage: vokcheckconf [-q] [-f configfile]\n")) << help.out;
    Outcome bad = run_program(checker, {{"-x"}, {}, ""});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.err.find("usage: vokcheckconf") != std::string::npos) << bad.err;
    Outcome operand = run_program(checker, {{"data"}, {}, ""});
    EXPECT_EQ(operand.status, 2);
    EXPECT_TRUE(operand.err.starts_with("vokcheckconf: unexpected argument data\n")) << operand.err;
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
        char c = q[++i];
        if (c == 'r')
            s += '\r';
        else if (c == 't')
            s += '\t';
        else if (c == 'x') {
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
    static const std::regex keyword(R"re(keyword "((?:[^"\\]|\\.)*)"( with value "((?:[^"\\]|\\.)*)")?)re");
    Outcome listing = run_program(tool, {{"-a", "-f", file}, {}, ""});
    EXPECT_EQ(listing.status, 0) << file;
    std::set<std::string> keys, pairs;
    for (std::size_t at = 0; at < listing.out.size();) {
        std::size_t end = listing.out.find('\n', at);
        std::string line = listing.out.substr(at, end - at);
        at = end + 1;
        if (!line.starts_with("s "))
            continue;
        pairs.insert(line.substr(2));
        keys.insert(line.substr(2, line.find('\t') - 2));
    }
    int named = 0;
    std::string findings = run_program(checker, {{"-f", file}, {}, ""}).out;
    for (std::sregex_iterator m(findings.begin(), findings.end(), keyword), end; m != end; ++m, ++named) {
        std::string key = unquote((*m)[1]);
        EXPECT_TRUE(keys.count(key)) << file << ": keyword " << key;
        if ((*m)[2].matched) {
            EXPECT_TRUE(pairs.count(key + "\t" + unquote((*m)[3]))) << file << ": " << m->str();
        }
    }
    return named;
}

TEST(CheckerAgreesWithVokgetconf, OnEveryFixture)
{
    std::vector<std::string> files = {examples + "/vok.conf"};
    DIR *dir = opendir(fixtures.c_str());
    ASSERT_NE(dir, nullptr);
    while (dirent *e = readdir(dir))
        if (std::string(e->d_name).ends_with(".conf"))
            files.push_back(fixtures + "/" + e->d_name);
    closedir(dir);

    int named = 0;
    for (const std::string &file : files)
        named += expect_agreement(file);
    EXPECT_GT(named, 20);
}

// Seeded random files made of the syntax's own pieces: the checker ends
// with status 0 or 1 and nothing on standard error, every finding has the
// compiler-style form, findings come in the order of the lines, and they
// agree with vokgetconf.
TEST(CheckerOnRandomFiles, KeepsItsForm)
{
    const std::vector<std::string> pieces = {"data", "DATA", "database", "dtaa", "pg", "x", "=", " ", "\t", "\"",
                                             "#", "\n", "\r\n", std::string(1, '\0'), "\x80", "\xef\xbb\xbf",
                                             "value", std::string(120, 'v')};
    const std::regex finding(R"re(^[^:]+:([0-9]+): (warning|note): .+$)re");
    unsigned seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    char path[] = "/tmp/vok-random-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    for (int round = 0; round < 150; ++round) {
        std::string text;
        for (unsigned n = next() % 40; n > 0; --n)
            text += pieces[next() % pieces.size()];
        std::FILE *f = std::fopen(path, "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);

        Outcome o = run_program(checker, {{"-f", path}, {}, ""});
        ASSERT_TRUE(o.status == 0 || o.status == 1) << "round " << round;
        ASSERT_EQ(o.err, "") << "round " << round;
        long last = 0, lines = 1 + static_cast<long>(std::count(text.begin(), text.end(), '\n'));
        bool warned = false;
        for (std::size_t at = 0; at < o.out.size();) {
            std::size_t end = o.out.find('\n', at);
            std::string line = o.out.substr(at, end - at);
            at = end + 1;
            std::smatch m;
            ASSERT_TRUE(std::regex_match(line, m, finding)) << line;
            long n = std::stol(m[1]);
            EXPECT_GE(n, last) << line;
            EXPECT_LE(n, lines) << line;
            last = n;
            warned |= m[2] == "warning";
        }
        EXPECT_EQ(o.status, warned ? 1 : 0) << "round " << round;
        expect_agreement(path);
    }
    std::remove(path);
}

} // namespace
