// Every allocation of the store fails in turn, once and from that point on:
// no operation may crash, leak, leave an entry without a value, or pass a
// failure off as a clean answer.

#include "alloc_fail.h"
#include "vok_blocks.h"
#include "vok_conf.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string fixtures = FIXTURES_DIR;

// One call's result: the text, or null and the errno it left.
struct Result {
    std::optional<std::string> text;
    int error;
    bool operator==(const Result &) const = default;
};

Result call(const std::function<char *()> &f)
{
    errno = 0;
    char *p = f();
    Result r{std::nullopt, errno};
    if (p != nullptr) {
        r.text = p;
        std::free(p);
    }
    return r;
}

Result text(const std::string &s) { return {s, 0}; }
const Result out_of_memory{std::nullopt, ENOMEM};

std::vector<std::string> entry_lines()
{
    std::vector<std::string> lines;
    for (Result r = call([] { return get_vok_all(0); }); r.text && r.text->starts_with("s ");
         r = call([] { return get_vok_all(1); }))
        lines.push_back(*r.text);
    return lines;
}

std::string thousand_entries()
{
    static std::string path;
    if (path.empty()) {
        char name[] = "/tmp/vok-thousand-XXXXXX";
        int fd = mkstemp(name);
        std::FILE *f = fdopen(fd, "w");
        for (int i = 0; i < 1000; ++i)
            std::fprintf(f, "k%03d = value %d\n", i, i);
        std::fclose(f);
        path = name;
    }
    return path;
}

class ReadSweep : public testing::TestWithParam<std::string> {};

TEST_P(ReadSweep, EveryFailureGivesTwoAndKeepsEarlierEntries)
{
    const std::string path = GetParam() == "thousand" ? thousand_entries() : fixtures + "/" + GetParam();

    free_vok_conf();
    alloc_fail::arm(0, false);
    ASSERT_EQ(read_vok_conf(path.c_str()), 0);
    long total = alloc_fail::disarm();
    std::vector<std::string> clean = entry_lines();
    // Entries stand in blocks: a file that makes entries takes at least
    // one, and far fewer than one allocation per entry.
    ASSERT_EQ(total > 0, !clean.empty());
    ASSERT_LE(static_cast<std::size_t>(total), clean.size());
    free_vok_conf();
    ASSERT_EQ(alloc_fail::live(), 0u);

    for (bool persist : {false, true}) {
        std::size_t made_before = 0;
        for (long k = 1; k <= total; ++k) {
            alloc_fail::arm(k, persist);
            int result = read_vok_conf(path.c_str());
            alloc_fail::disarm();
            ASSERT_EQ(result, 2) << "failing allocation " << k;
            // The lines before the failing one stand, newest first, each with
            // its value; a later failure keeps at least as many.
            std::vector<std::string> got = entry_lines();
            ASSERT_LT(got.size(), clean.size()) << "failing allocation " << k;
            std::vector<std::string> want(clean.end() - static_cast<long>(got.size()), clean.end());
            ASSERT_EQ(got, want) << "failing allocation " << k;
            ASSERT_GE(got.size(), made_before) << "failing allocation " << k;
            made_before = got.size();
            if (!want.empty()) {
                // The newest entry that stands answers its lookup.
                const std::string &newest = want.front();
                std::string key = newest.substr(2, newest.find('\t') - 2);
                EXPECT_EQ(call([&] { return find_vok_conf(key.c_str(), 0); }),
                          text(newest.substr(newest.find('\t') + 1)))
                    << "failing allocation " << k;
            }
            free_vok_conf();
            ASSERT_EQ(alloc_fail::live(), 0u) << "failing allocation " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ReadSweep,
                         testing::Values("empty.conf", "no_final_newline.conf", "high_bytes.conf", "long_line.conf",
                                         "thousand"),
                         [](const testing::TestParamInfo<std::string> &info) {
                             std::string name = info.param.substr(0, info.param.find('.'));
                             std::erase(name, '_');
                             return name;
                         });

// A sequence of calls into the store, each making one allocation.
using Step = std::function<char *(int i)>;

std::vector<Result> run(const Step &step, bool stop_on_error)
{
    std::vector<Result> results;
    for (int i = 0;; ++i) {
        Result r = call([&] { return step(i); });
        results.push_back(r);
        if (r.text)
            continue;
        if (r.error != ENOMEM || stop_on_error)
            return results;
    }
}

// Fails each call's allocation in turn: that call, and with persist every
// later one, gives null with ENOMEM; the other calls answer as they would.
void sweep(const Step &step)
{
    alloc_fail::arm(0, false);
    std::vector<Result> clean = run(step, true);
    long total = alloc_fail::disarm();
    ASSERT_EQ(static_cast<std::size_t>(total), clean.size() - 1) << "one allocation per answer";

    for (long k = 1; k <= total; ++k) {
        std::size_t failed = static_cast<std::size_t>(k - 1);
        alloc_fail::arm(k, false);
        std::vector<Result> once = run(step, false);
        alloc_fail::disarm();
        std::vector<Result> want = clean;
        want[failed] = out_of_memory;
        // An enumerator has moved past the line it could not hand out; a
        // lookup's continuation has moved past the entry.
        EXPECT_EQ(once, want) << "failing call " << k;
        EXPECT_EQ(alloc_fail::live(), 0u);

        alloc_fail::arm(k, true);
        std::vector<Result> always = run(step, true);
        alloc_fail::disarm();
        want.assign(clean.begin(), clean.begin() + static_cast<long>(failed));
        want.push_back(out_of_memory);
        EXPECT_EQ(always, want) << "failing from call " << k;
        EXPECT_EQ(alloc_fail::live(), 0u);
    }
}

class OperationSweep : public testing::Test {
protected:
    void SetUp() override
    {
        free_vok_conf();
        ASSERT_EQ(read_vok_conf((fixtures + "/repeated_keyword.conf").c_str()), 0);
    }
    void TearDown() override { free_vok_conf(); }
};

TEST_F(OperationSweep, FindVokConf)
{
    sweep([](int i) { return find_vok_conf("mess", i); });
}

TEST_F(OperationSweep, DefVokConf)
{
    static const char *const keys[] = {"conf", "sysm", "pg", nullptr};
    sweep([](int i) { return keys[i] ? def_vok_conf(keys[i]) : nullptr; });
}

TEST_F(OperationSweep, GetVokDef)
{
    sweep([](int i) { return get_vok_def(i); });
}

TEST_F(OperationSweep, GetVokAll)
{
    sweep([](int i) { return get_vok_all(i); });
}

// The merged listing's test whether the file overrides a row makes no copy,
// so it cannot hand out the default of an overridden row for lack of memory.
TEST_F(OperationSweep, PresenceTestNeedsNoMemory)
{
    EXPECT_EQ(call([] { return get_vok_all(0); }), text("s Mess\tthree"));
    for (int i = 0; i < 4; ++i)
        call([] { return get_vok_all(1); });
    alloc_fail::arm(0, false);
    EXPECT_EQ(call([] { return get_vok_all(1); }), text("d conf\t/etc/ax25/vok"));
    EXPECT_EQ(call([] { return get_vok_all(1); }), text("d comp\t/var/ax25/vok/binmail"));
    EXPECT_EQ(alloc_fail::disarm(), 2);
}

// What a failed read gives back: every block taken after the mark, and the
// room in the block it shares with earlier entries.
TEST(EntryBlocks, ReleaseToMarkGivesBackLaterBlocks)
{
    VokBlocks blocks;
    alloc_fail::arm(0, false);
    void *first = blocks.take(24);
    ASSERT_NE(first, nullptr);
    VokBlocks::Mark mark = blocks.mark();
    std::size_t live_at_mark = alloc_fail::live();
    void *next = blocks.take(40);
    for (int i = 0; i < 100000; ++i)
        ASSERT_NE(blocks.take(40), nullptr);
    EXPECT_GT(alloc_fail::live(), live_at_mark);
    blocks.release_to(mark);
    EXPECT_EQ(alloc_fail::live(), live_at_mark);
    EXPECT_EQ(blocks.take(40), next) << "the room after the mark is used again";
    blocks.release_all();
    EXPECT_EQ(alloc_fail::live(), 0u);
    alloc_fail::disarm();
}

// Records come aligned for their pointers, however odd the sizes before.
TEST(EntryBlocks, RecordsAreAligned)
{
    VokBlocks blocks;
    for (std::size_t size = 1; size < 300; size += 7) {
        auto at = reinterpret_cast<std::uintptr_t>(blocks.take(size));
        ASSERT_NE(at, 0u);
        EXPECT_EQ(at % VokBlocks::align, 0u) << size;
    }
    blocks.release_all();
}

} // namespace
