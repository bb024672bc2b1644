// The setter's plan of a change in the process: every row of the table of
// changes, from the file's bytes and the change asked to the bytes after or
// the refusal, with what the store then reads and what the checker then
// finds.

#include "set_cases.h"
#include "test_support.h"
#include "vok_asked.h"
#include "vok_checker.h"
#include "vok_conf.h"
#include "vok_edit_plan.h"
#include "vok_keywords.h"
#include "vok_lines.h"
#include "vok_unified_diff.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The change that a command line after -f FILE asks for, and whether it
// asks for quiet.
VokAsked asked_of(std::vector<std::string> args, bool &quiet)
{
    quiet = !args.empty() && args.front() == "-q";
    if (quiet)
        args.erase(args.begin());
    VokAsked a;
    const struct {
        const char *option;
        VokOp op;
    } ops[] = {{"--add", VokOp::add},
               {"--replace-all", VokOp::replace_all},
               {"--set-all", VokOp::set_all},
               {"--unset", VokOp::unset},
               {"--unset-all", VokOp::unset_all}};
    for (const auto &o : ops)
        if (!args.empty() && args.front() == o.option) {
            a.op = o.op;
            args.erase(args.begin());
        }
    a.key = args.at(0);
    a.values.assign(args.begin() + 1, args.end());
    return a;
}

// The new text, and what the program would print: its notes (unless
// quiet), or its refusal.
struct Planned {
    std::string text;
    std::string err;
    int status = 0;
};

Planned planned(const std::string &before, const VokAsked &asked, bool quiet)
{
    Planned p{before, "", 0};
    VokChanges changes;
    std::string why;
    if (changes.add(asked, why) != VokChanges::Unfit::none) {
        p.err = "voksetconf: " + why + "\n";
        p.status = 1;
        return p;
    }
    VokLines lines(before);
    VokPlan plan = vok_plan(before, lines, changes);
    if (!plan.refusal.empty()) {
        p.err = "voksetconf: " + plan.refusal + "\n";
        p.status = 1;
        return p;
    }
    if (!quiet)
        for (const std::string &note : plan.notes)
            p.err += "voksetconf: " + note + "\n";
    p.text.clear();
    for (std::string_view piece : vok_pieces(before, lines, plan.change))
        p.text += piece;
    return p;
}

// What vokgetconf KEY prints of the text: every value of the key, newest
// first, or its default when the file sets none.
std::vector<std::string> store_reads(const std::string &text, const std::string &key)
{
    ScratchDir scratch;
    std::string file = scratch.path("vok.conf");
    write_file(file, text);
    free_vok_conf();
    EXPECT_EQ(read_vok_conf(file.c_str()), 0);
    std::vector<std::string> values;
    for (int next = 0; char *v = find_vok_conf(key.c_str(), next); next = 1) {
        values.emplace_back(v);
        std::free(v);
    }
    if (values.empty())
        if (char *d = def_vok_conf(key.c_str())) {
            values.emplace_back(d);
            std::free(d);
        }
    free_vok_conf();
    return values;
}

// The checker's warnings of the text (warnings_in), from the checker in the
// process: what it prints goes to standard output, which is caught here.
std::set<std::string> warnings_of(const std::string &text)
{
    static const VokBuiltIns built_ins;
    std::fflush(stdout);
    std::FILE *out = std::tmpfile();
    int saved = dup(STDOUT_FILENO);
    dup2(fileno(out), STDOUT_FILENO);
    vok_check_text(text, "f", false, built_ins);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::rewind(out);
    std::string printed;
    for (int c; (c = std::getc(out)) != EOF;)
        printed += static_cast<char>(c);
    std::fclose(out);
    return warnings_in(printed);
}

// The rows whose messages are the plan's: not the program's warnings of
// keywords that are not built in.
std::vector<SetCase> plan_cases()
{
    std::vector<SetCase> rows;
    for (const SetCase &c : set_cases())
        if (c.err.find("warning:") == std::string::npos)
            rows.push_back(c);
    return rows;
}

class Plan : public testing::TestWithParam<SetCase> {};

// The text after the change is exactly as expected, or the change is
// refused with the expected message; after a change the store reads the
// values asked for, and the checker finds nothing it did not find before.
TEST_P(Plan, ChangesExactly)
{
    const SetCase &c = GetParam();
    bool quiet = false;
    VokAsked asked = asked_of(c.args, quiet);
    Planned p = planned(c.before, asked, quiet);
    EXPECT_EQ(p.text, c.after);
    EXPECT_EQ(p.err, c.err);
    EXPECT_EQ(p.status, c.status);
    if (c.status != 0 || c.before == c.after)
        return;
    ASSERT_FALSE(c.key.empty()) << "the row of a change says what its key then reads";
    EXPECT_EQ(store_reads(p.text, c.key), c.reads) << "what vokgetconf " << c.key << " prints";
    // A keyword the setter warns of unless quiet is one the checker warns
    // of too.
    if (quiet)
        return;
    std::set<std::string> before = warnings_of(c.before), after = warnings_of(p.text);
    EXPECT_LE(after.size(), before.size());
    for (const std::string &w : after)
        EXPECT_TRUE(before.count(w)) << "new finding:" << w;
}

INSTANTIATE_TEST_SUITE_P(Cases, Plan, testing::ValuesIn(plan_cases()),
                         [](const testing::TestParamInfo<SetCase> &info) { return std::string(info.param.name); });

struct DiffCase {
    const char *name;
    std::string before;
    VokAsked asked;
    std::string diff;
};

void PrintTo(const DiffCase &c, std::ostream *os) { *os << c.name; }

class PlanDiff : public testing::TestWithParam<DiffCase> {};

// The plan of a change as -n prints it: as diff -u would print the file
// before and after, with three lines of context, edits with at most six
// lines between them in one hunk.
TEST_P(PlanDiff, AsDiffUPrintsIt)
{
    const DiffCase &c = GetParam();
    VokChanges changes;
    std::string why;
    ASSERT_EQ(changes.add(c.asked, why), VokChanges::Unfit::none) << why;
    VokLines lines(c.before);
    VokPlan plan = vok_plan(c.before, lines, changes);
    ASSERT_EQ(plan.refusal, "");
    EXPECT_EQ(vok_unified_diff("f", !c.before.empty(), lines, plan.change), c.diff);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, PlanDiff, testing::Values(
    DiffCase{"ThreeLinesOfContext", "a = 1\nb = 2\nc = 3\nsysm = x\ne = 5\nf = 6\ng = 7\nh = 8\n",
             {VokOp::set, "sysm", {"y"}},
             "--- f\n+++ f\n@@ -1,7 +1,7 @@\n a = 1\n b = 2\n c = 3\n-sysm = x\n+sysm = y\n e = 5\n f = 6\n g = 7\n"},
    DiffCase{"EditsFarApartInTwoHunks", "sysm = 1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\nsysm = 13\n14\n15\n",
             {VokOp::set_all, "sysm", {"b", "a"}},
             "--- f\n+++ f\n@@ -1,4 +1,4 @@\n-sysm = 1\n+sysm = a\n 2\n 3\n 4\n"
             "@@ -10,6 +10,6 @@\n 10\n 11\n 12\n-sysm = 13\n+sysm = b\n 14\n 15\n"},
    DiffCase{"EditsCloseInOneHunk", "1\nsysm = 2\n3\n4\n5\n6\n7\nsysm = 8\n9\n10\n",
             {VokOp::unset_all, "sysm", {}},
             "--- f\n+++ f\n@@ -1,10 +1,10 @@\n 1\n-sysm = 2\n+#sysm = 2\n 3\n 4\n 5\n 6\n 7\n-sysm = 8\n+#sysm = 8\n 9\n 10\n"},
    DiffCase{"LastLineWithoutLineFeed", "logs = OK", {VokOp::set, "data", {"/x"}},
             "--- f\n+++ f\n@@ -1 +1,2 @@\n-logs = OK\n\\ No newline at end of file\n+logs = OK\n+data = /x\n"},
    DiffCase{"NewFile", "", {VokOp::set, "sysm", {"x"}}, "--- /dev/null\n+++ f\n@@ -0,0 +1 @@\n+sysm = x\n"}
), [](const testing::TestParamInfo<DiffCase> &info) { return std::string(info.param.name); });
// clang-format on

} // namespace
