// The store through its six operations, in process.  Each test starts from
// an empty list and restarts every listing with next 0, so that the store's
// process-wide state carries nothing from one test to the next.

#include "vok_conf.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string fixtures = FIXTURES_DIR;
std::string fixture(const std::string &name) { return fixtures + "/" + name; }

// Turns a result the caller owns into a value and frees it. Null becomes nullopt, so the end of a
// search stays distinct from an entry whose value is the empty string.
std::optional<std::string> take(char *p)
{
    if (p == nullptr)
        return std::nullopt;
    std::string s(p);
    std::free(p);
    return s;
}

// Collects the values found for the key: next 0 starts the search, next 1 continues it until null.
// The loop ends on nullopt, so empty values are kept.
std::vector<std::string> values_of(const char *key)
{
    std::vector<std::string> v;
    for (auto s = take(find_vok_conf(key, 0)); s; s = take(find_vok_conf(key, 1)))
        v.push_back(*s);
    return v;
}

std::vector<std::string> listing(char *(*enumerate)(int))
{
    std::vector<std::string> v;
    for (auto s = take(enumerate(0)); s; s = take(enumerate(1)))
        v.push_back(*s);
    return v;
}

// The list is process-wide, so it is released both before and after each test; the plain Defaults
// tests outside this fixture then also find nothing left over.
class Store : public testing::Test {
protected:
    void SetUp() override { free_vok_conf(); }
    void TearDown() override { free_vok_conf(); }
    // A failed ASSERT here leaves only this helper; the test body that called it goes on.
    void read(const char *name) { ASSERT_EQ(read_vok_conf(fixture(name).c_str()), 0) << name; }
};

using Strings = std::vector<std::string>;

TEST_F(Store, ReadResults)
{
    EXPECT_EQ(read_vok_conf(fixture("empty.conf").c_str()), 0);
    EXPECT_EQ(read_vok_conf(fixture("comments_only.conf").c_str()), 0);
    // Neither file added an entry, so the merged listing consists of the 36 built-in defaults
    // alone.
    EXPECT_EQ(listing(get_vok_all).size(), 36u);
    EXPECT_EQ(read_vok_conf(fixture("no_such_file.conf").c_str()), 1);
    EXPECT_EQ(read_vok_conf(""), 1);
}

TEST_F(Store, VokconfChoosesFileWhenPathIsNull)
{
    setenv("VOKCONF", fixture("repeated_keyword.conf").c_str(), 1);
    EXPECT_EQ(read_vok_conf(nullptr), 0);
    EXPECT_EQ(values_of("data"), (Strings{"/srv/b", "/srv/a"}));
    // A variable that is set but empty makes the read fail with 1, just as an empty path does.
    setenv("VOKCONF", "", 1);
    EXPECT_EQ(read_vok_conf(nullptr), 1);
    // The environment outlives the test, so the variable is removed again. The checks above are
    // EXPECTs, which let a failing test still reach this line.
    unsetenv("VOKCONF");
}

TEST_F(Store, UnreadableFileLeavesListAsItWas)
{
    read("repeated_keyword.conf");
    // The path is the fixture directory itself: it exists, but cannot be read as a file.
    EXPECT_EQ(read_vok_conf(fixtures.c_str()), 1);
    EXPECT_EQ(values_of("data"), (Strings{"/srv/b", "/srv/a"}));
    // Five entries from the file plus 36 defaults, less the two defaults, data and mess, that
    // those entries hide: 39 rows.
    EXPECT_EQ(listing(get_vok_all).size(), 5u + 36u - 2u);
}

TEST_F(Store, LaterReadStandsInFront)
{
    read("repeated_keyword.conf");
    read("overrides.conf");
    EXPECT_EQ(values_of("data"), (Strings{"/srv/vok", "/srv/b", "/srv/a"}));
}

TEST_F(Store, LookupMatchesFourCharactersWithoutCase)
{
    read("overrides.conf");
    // Only the first four characters count, so "database" and "datafile" both ask for "data".
    for (const char *key : {"data", "DATA", "database", "datafile"})
        EXPECT_EQ(values_of(key), Strings{"/srv/vok"}) << key;
    // Keys shorter than four characters must match in full: "dat" does not find "data", and "pgd"
    // finds neither "pg" nor "pgdi".
    for (const char *key : {"d", "dat", "dar", "", "pgd"})
        EXPECT_EQ(values_of(key), Strings{}) << key;
    EXPECT_EQ(values_of("pg"), Strings{"/opt/pg"});
    // One match with an empty value, as opposed to the empty vector expected above for no match.
    EXPECT_EQ(values_of("sysm"), Strings{""});
}

TEST_F(Store, ContinuationFollowsTheMostRecentMatch)
{
    read("repeated_keyword.conf");
    EXPECT_EQ(take(find_vok_conf("mess", 1)), std::nullopt) << "before any match";
    EXPECT_EQ(take(find_vok_conf("mess", 0)), "three");
    // A first lookup that finds nothing returns null but does not move the cursor.
    EXPECT_EQ(take(find_vok_conf("nosuch", 0)), std::nullopt);
    // The cursor stayed behind "three", whatever keyword is asked now.
    EXPECT_EQ(take(find_vok_conf("data", 1)), "/srv/b");
    EXPECT_EQ(take(find_vok_conf("data", 1)), "/srv/a");
    EXPECT_EQ(take(find_vok_conf("data", 1)), std::nullopt);
}

TEST_F(Store, ReleaseLeavesNoCursorBehind)
{
    read("repeated_keyword.conf");
    EXPECT_EQ(take(find_vok_conf("mess", 0)), "three");
    EXPECT_EQ(take(get_vok_all(0)), "s Mess\tthree");
    free_vok_conf();
    EXPECT_EQ(take(find_vok_conf("mess", 1)), std::nullopt);
    EXPECT_EQ(take(find_vok_conf("mess", 0)), std::nullopt);
    // The listing had stopped after the first entry. With the entries gone, continuing it moves on
    // to the first default row.
    EXPECT_EQ(take(get_vok_all(1)), "d conf\t/etc/ax25/vok");
}

// The presence tests of the default phase see the list as it is when each
// row is reached, also after it has changed under a running listing.
TEST_F(Store, DefaultPhaseSeesTheListOfTheMoment)
{
    EXPECT_EQ(take(get_vok_all(0)), "d conf\t/etc/ax25/vok");
    read("repeated_keyword.conf");
    EXPECT_EQ(take(get_vok_all(1)), "d comp\t/var/ax25/vok/binmail") << "data and mess are set now";

    EXPECT_EQ(take(get_vok_all(0)), "s Mess\tthree");
    // Five calls use up the four remaining entries and the "d conf" row, so the next row due is
    // data.
    for (int i = 0; i < 5; ++i)
        take(get_vok_all(1));
    free_vok_conf();
    EXPECT_EQ(take(get_vok_all(1)), "d data\t/var/ax25/vok") << "nothing is set after the release";
    EXPECT_EQ(take(get_vok_all(1)), "d mess\t/var/ax25/vok/mail");
}

// A value of nullopt means the keyword has no default; an empty string means it has one that is
// empty.
struct DefaultCase {
    const char *key;
    std::optional<std::string> value;
};

TEST(Defaults, LookupByKeywordMatch)
{
    const DefaultCase cases[] = {
        {"conf", "/etc/ax25/vok"}, {"CONF", "/etc/ax25/vok"}, {"configuration", "/etc/ax25/vok"},
        {"con", std::nullopt},     {"", std::nullopt},        {"fwdh", "[$c] $$:$R"},
        {"pg", "/usr/lib/vok/pg"}, {"PG", "/usr/lib/vok/pg"}, {"pgdir", std::nullopt},
        {"pg1", std::nullopt},     {"p", std::nullopt},       {"sysm", ""},
        {"POPHOST", ""},           {"nosuch", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(take(def_vok_conf(c.key)), c.value) << c.key;
}

TEST_F(Store, DefaultLookupIgnoresTheFile)
{
    read("overrides.conf");
    EXPECT_EQ(take(def_vok_conf("data")), "/var/ax25/vok");
}

TEST(Defaults, ListingRestartsAndStopsAtEnd)
{
    EXPECT_EQ(take(get_vok_def(0)), "conf\t/etc/ax25/vok");
    EXPECT_EQ(take(get_vok_def(1)), "data\t/var/ax25/vok");
    EXPECT_EQ(take(get_vok_def(0)), "conf\t/etc/ax25/vok");
    int more = 0;
    std::optional<std::string> last;
    for (auto s = take(get_vok_def(1)); s; s = take(get_vok_def(1))) {
        last = s;
        ++more;
    }
    // The table has 36 rows and the restart just above consumed the first, which leaves 35 to
    // count.
    EXPECT_EQ(more, 35);
    EXPECT_EQ(last, "poph\t");
    // Past the end, further calls keep returning null until next 0 restarts the listing.
    EXPECT_EQ(take(get_vok_def(1)), std::nullopt);
    EXPECT_EQ(take(get_vok_def(1)), std::nullopt);
    EXPECT_EQ(take(get_vok_def(0)), "conf\t/etc/ax25/vok");
}

TEST_F(Store, MergedListingEntriesThenRemainingDefaults)
{
    ASSERT_EQ(read_vok_conf(fixture("repeated_keyword.conf").c_str()), 0);
    Strings all = listing(get_vok_all);
    // This must be an ASSERT, because the range below reads seven elements from the front.
    ASSERT_EQ(all.size(), 5u + 36u - 2u);
    // Entries come first, newest to oldest, marked "s" and with their keyword in the case it was
    // written. Defaults follow, marked "d", and go from conf straight to comp because data and
    // mess are set.
    EXPECT_EQ(Strings(all.begin(), all.begin() + 7),
              (Strings{"s Mess\tthree", "s mess\ttwo", "s DATA\t/srv/b", "s mess\tone", "s data\t/srv/a",
                       "d conf\t/etc/ax25/vok", "d comp\t/var/ax25/vok/binmail"}));
    EXPECT_EQ(all.back(), "d poph\t");
    EXPECT_EQ(take(get_vok_all(1)), std::nullopt);
    EXPECT_EQ(take(get_vok_all(1)), std::nullopt);
}

TEST_F(Store, MergedListingSeesKeywordsAsStored)
{
    read("overrides.conf");
    Strings all = listing(get_vok_all);
    auto has = [&](const std::string &line) { return std::find(all.begin(), all.end(), line) != all.end(); };
    EXPECT_TRUE(has("s da\tshort"));
    EXPECT_FALSE(has("d data\t/var/ax25/vok")) << "database overrides data";
    EXPECT_FALSE(has("d pg\t/usr/lib/vok/pg")) << "PG overrides pg";
    EXPECT_FALSE(has("d sysm\t")) << "an empty value overrides too";
    EXPECT_TRUE(has("s pgdi\t/opt/pgdir"));
}

TEST_F(Store, MergedListingRestartsAfterRead)
{
    EXPECT_EQ(listing(get_vok_all).size(), 36u);
    read("repeated_keyword.conf");
    EXPECT_EQ(take(get_vok_all(0)), "s Mess\tthree");
    EXPECT_EQ(take(get_vok_all(1)), "s mess\ttwo");
    EXPECT_EQ(take(get_vok_all(0)), "s Mess\tthree");
}

// The presence test of the merged listing is a first lookup and moves the
// lookup cursor as one would.
TEST_F(Store, PresenceTestMovesLookupCursor)
{
    read("repeated_keyword.conf");
    // Run only for its side effect on the lookup cursor; the rows are discarded. Had the cursor
    // stayed behind the data match, the lookup below would give "/srv/a".
    listing(get_vok_all);
    // The last row found is "mess": the cursor stands behind its newest entry.
    EXPECT_EQ(take(find_vok_conf("data", 1)), "/srv/b");
}

TEST_F(Store, LongestEntryLineComesWhole)
{
    char path[] = "/tmp/vok-longest-XXXXXX";
    // mkstemp writes the generated name into path, which is why path is an array and not a pointer
    // to a literal.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Two characters for "k=", 253 for the value and one newline make a line of 256 bytes.
    std::string line = "k=" + std::string(253, 'v') + "\n";
    ASSERT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    close(fd);
    EXPECT_EQ(read_vok_conf(path), 0);
    // The entry is held in memory after the read, so the file can go before the checks that may
    // end the test.
    std::remove(path);
    auto first = take(get_vok_all(0));
    ASSERT_TRUE(first);
    // The prefix "s k" and its tab take four characters, and the 253 of the value make 257.
    EXPECT_EQ(first->size(), 257u);
    EXPECT_EQ(*first, "s k\t" + std::string(253, 'v'));
}

TEST_F(Store, NothingMoreLeavesErrnoAlone)
{
    read("repeated_keyword.conf");
    // A nonzero marker, so that a call which cleared errno would be noticed as well as one which
    // set it.
    errno = EINTR;
    EXPECT_EQ(find_vok_conf("nosuch", 0), nullptr);
    EXPECT_EQ(def_vok_conf("nosuch"), nullptr);
    EXPECT_EQ(errno, EINTR);
}

// A caller's null key is refused with EINVAL, and a running search goes on
// where it was.
TEST_F(Store, NullKeyIsRefused)
{
    read("repeated_keyword.conf");
    EXPECT_EQ(take(find_vok_conf("mess", 0)), "three");
    for (int next : {0, 1}) {
        // Reset on each pass, so that EINVAL from the previous call cannot satisfy the check.
        errno = 0;
        EXPECT_EQ(find_vok_conf(nullptr, next), nullptr);
        EXPECT_EQ(errno, EINVAL);
    }
    errno = 0;
    EXPECT_EQ(def_vok_conf(nullptr), nullptr);
    EXPECT_EQ(errno, EINVAL);
    // The cursor still stands behind "three": even the refused call with next 0 did not restart
    // the search.
    EXPECT_EQ(take(find_vok_conf("mess", 1)), "two");
}

} // namespace
