// The tool with each of its store's allocations failing in turn, once and
// from that point on, one process per failure point: it ends with status 0
// and exactly the output of a run without failures, or with status 1 and a
// message; never with status 0 and missing output, never by a signal.

#include "alloc_sweep.h"
#include "black_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string tool = VOKGETCONF_ALLOC;
const std::string fixtures = FIXTURES_DIR;

class ToolAllocSweep : public testing::TestWithParam<Job> {};

TEST_P(ToolAllocSweep, FailsCleanlyOrAnswersInFull)
{
    const Job &job = GetParam();
    Outcome clean = run_program(tool, {job.args, {}, ""});
    long total = allocations(tool, job.args);
    ASSERT_GT(total, 0);

    const std::vector<std::string> messages = {"Cannot open vok configuration file       \n",
                                               "vokgetconf: out of memory\n", clean.err};
    for (long k = 1; k <= total; ++k) {
        for (const char *mode : {"", "+"}) {
            std::string fail = "VOK_ALLOC_FAIL=" + std::to_string(k) + mode;
            Outcome o = run_program(tool, {job.args, {fail}, ""});
            SCOPED_TRACE(fail);
            ASSERT_TRUE(o.status == 0 || o.status == 1) << o.err;
            if (o.status == 0) {
                EXPECT_EQ(o.out, clean.out);
                EXPECT_EQ(o.err, clean.err);
                EXPECT_EQ(clean.status, 0);
            } else {
                EXPECT_TRUE(clean.out.starts_with(o.out)) << o.out;
                EXPECT_NE(std::find(messages.begin(), messages.end(), o.err), messages.end()) << o.err;
                EXPECT_FALSE(o.err.empty());
            }
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Jobs, ToolAllocSweep, testing::Values(
    Job{"SeveralValues", {"-f", fixtures + "/repeated_keyword.conf", "mess", "data"}},
    Job{"ListAll", {"-a", "-f", fixtures + "/overrides.conf"}},
    Job{"ListDefaults", {"-d", "-f", fixtures + "/empty.conf"}},
    Job{"UnknownKeyword", {"-f", fixtures + "/overrides.conf", "data", "nosuch"}}
), CaseName());
// clang-format on

} // namespace
