/*
 * Tests IdGenerator's UUID version 7 text ids: lower-case hex, version digit 7, variant 8 to b,
 * and a millisecond timestamp taken from the injected clock and read back by uuidV7TimestampMs.
 * Ids made in one millisecond must increase, which a counter gives; the optional second
 * constructor argument seeds that counter, and a counter overflow or a small backward clock step
 * is absorbed into the timestamp.
 */
#include "db/ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <thread>

#include "db/clock.h"

namespace zorvik::db {
namespace {

constexpr std::int64_t kT0 = 1'700'000'000'000;

TEST(IdsTest, VersionSevenLowerCaseWithTheClockTimestamp) {
    ManualClock clock(kT0);
    IdGenerator ids(clock.fn());
    std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    for (int i = 0; i < 100; ++i) {
        std::string id = ids.next();
        ASSERT_TRUE(std::regex_match(id, shape)) << id;
        EXPECT_TRUE(isUuidText(id));
        EXPECT_EQ(uuidV7TimestampMs(id), kT0);
    }
}

TEST(IdsTest, IdsOfOneMillisecondSortInCreationOrder) {
    ManualClock clock(kT0);
    IdGenerator ids(clock.fn());
    std::vector<std::string> made;
    for (int i = 0; i < 10'000; ++i) {
        made.push_back(ids.next());
    }
    for (std::size_t i = 1; i < made.size(); ++i) {
        // Checked with plain string comparison, so sorting ids as text sorts them by creation.
        ASSERT_LT(made[i - 1], made[i]) << i;
    }
}

TEST(IdsTest, CounterOverflowCarriesIntoTheTimestamp) {
    ManualClock clock(kT0);
    // A seed at the very top of the counter makes the second id of the millisecond overflow.
    IdGenerator ids(clock.fn(), [] { return ~std::uint64_t{0}; });
    std::string first = ids.next();
    std::string second = ids.next();
    EXPECT_EQ(uuidV7TimestampMs(first), kT0);
    EXPECT_EQ(uuidV7TimestampMs(second), kT0 + 1);
    EXPECT_LT(first, second);
    // The wall clock catching up with the carried timestamp keeps the order.
    clock.set(kT0 + 1);
    std::string third = ids.next();
    EXPECT_LT(second, third);
}

TEST(IdsTest, SmallClockRegressionKeepsThePreviousTimestamp) {
    ManualClock clock(kT0);
    IdGenerator ids(clock.fn());
    std::string before = ids.next();
    // 9,999 ms back keeps kT0 in the next id while 10,000 ms back resets to wall time, so the
    // limit lies between the two.
    clock.set(kT0 - 9'999);
    std::string after = ids.next();
    EXPECT_EQ(uuidV7TimestampMs(after), kT0);
    EXPECT_LT(before, after);

    // Ten seconds or more back is taken as a real clock change: ids follow the wall clock.
    clock.set(kT0 - 10'000);
    std::string reset = ids.next();
    EXPECT_EQ(uuidV7TimestampMs(reset), kT0 - 10'000);
}

TEST(IdsTest, RecognisesUuidText) {
    EXPECT_TRUE(isUuidText("018bcfe5-6800-7abc-9def-0123456789ab"));
    // Refused: empty, one upper-case digit, no dashes, one digit short, an underscore for a dash,
    // and a non-hex g.
    for (const char* bad :
         {"", "018bcfe5-6800-7abc-9def-0123456789aB", "018bcfe568007abc9def0123456789ab",
          "018bcfe5-6800-7abc-9def-0123456789a", "018bcfe5_6800-7abc-9def-0123456789ab",
          "g18bcfe5-6800-7abc-9def-0123456789ab"}) {
        EXPECT_FALSE(isUuidText(bad)) << bad;
    }
}

TEST(IdsTest, GeneratorIsSafeAcrossThreads) {
    // Default construction uses the real clock; each of four threads must see its 5,000 ids
    // increase, and all 20,000 must differ.
    IdGenerator ids;
    constexpr int kThreads = 4, kEach = 5'000;
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                made[t].push_back(ids.next());
        });
    }
    for (auto& th : threads)
        th.join();
    std::set<std::string> all;
    for (const auto& list : made) {
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
        all.insert(list.begin(), list.end());
    }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
}  // namespace zorvik::db
