// The checker with each of its allocations failing in turn, once and from
// that point on, one process per failure point: it ends with exactly the
// output and status of a run without failures, or with status 2, "out of
// memory" and a part of that output; never with a status that passes a
// file it should warn about, never by a signal.

#include "alloc_sweep.h"
#include "black_box.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

const std::string checker = VOKCHECKCONF_ALLOC;
const std::string fixtures = FIXTURES_DIR;

class CheckerAllocSweep : public testing::TestWithParam<Job> {};

TEST_P(CheckerAllocSweep, FailsLoudlyOrReportsInFull)
{
    const Job &job = GetParam();
    Outcome clean = run_program(checker, {job.args, {}, ""});
    ASSERT_EQ(clean.err.find("out of memory"), std::string::npos);
    long total = allocations(checker, job.args);
    ASSERT_GT(total, 0);
    for (long k = 1; k <= total; ++k) {
        for (const char *mode : {"", "+"}) {
            std::string fail = "VOK_ALLOC_FAIL=" + std::to_string(k) + mode;
            Outcome o = run_program(checker, {job.args, {fail}, ""});
            SCOPED_TRACE(fail);
            if (o.status == clean.status && o.err == clean.err) {
                EXPECT_EQ(o.out, clean.out);
            } else {
                // The summaries of the files checked in full before, then
                // the failure.
                const std::string oom = "vokcheckconf: out of memory\n";
                EXPECT_EQ(o.status, 2);
                EXPECT_TRUE(o.err.ends_with(oom)) << o.err;
                EXPECT_TRUE(clean.err.starts_with(o.err.substr(0, o.err.size() - std::min(oom.size(), o.err.size()))))
                    << o.err;
                EXPECT_TRUE(clean.out.starts_with(o.out)) << o.out;
            }
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Jobs, CheckerAllocSweep, testing::Values(
    Job{"Typos", {fixtures + "/check_typos.conf"}},
    Job{"Traps", {fixtures + "/check_traps.conf", fixtures + "/check_crlf_many.conf"}},
    Job{"Repeats", {fixtures + "/check_repeats_many.conf", fixtures + "/check_suggestions.conf"}}
), CaseName());
// clang-format on

} // namespace
