/*
 * Tests the hybrid logical clock, whose values are colon-separated fixed-width lower-case hex: 16
 * digits of milliseconds, 4 digits of counter, then the device short id. A ManualClock feeds each
 * HybridLogicalClock through clock.fn(), so tests freeze, step back or advance wall time and watch
 * how next() and observe() move lastPhysical and counter. formatHlc, parseHlc and compareHlc are
 * checked against each other, including that string order equals clock order, and deviceShortId is
 * checked for how it takes the device part from an id.
 */
#include "db/hlc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <thread>
#include <tuple>

#include "db/clock.h"
#include "db/device.h"
#include "db/ids.h"
#include "host/log.h"
#include "support/test_support.h"

namespace zorvik::db {
namespace {

constexpr std::int64_t kT0 = 1'700'000'000'000;
constexpr const char* kDevice = "018bcfe5-6800-7abc-9def-0123456789ab";

TEST(HlcTest, FormatIsFixedWidthLowerHex) {
    ManualClock clock(kT0);
    HybridLogicalClock hlc(kDevice, clock.fn());
    std::string v = hlc.next();
    // 0x18bcfe56800 is kT0, 1,700,000,000,000 ms, and the length 30 is 16 + 1 + 4 + 1 + 8 for an
    // eight-character device part.
    EXPECT_EQ(v, "0000018bcfe56800:0000:456789ab");
    EXPECT_EQ(v.size(), 30u);
    // formatHlc pads the two numbers but writes the device part as given.
    EXPECT_EQ(formatHlc(0xAB, 0x1F, "x"), "00000000000000ab:001f:x");
}

TEST(HlcTest, SameMillisecondCountsThenWallClockStepBackKeepsIncreasing) {
    ManualClock clock(kT0);
    HybridLogicalClock hlc(kDevice, clock.fn());
    auto a = parseHlc(hlc.next());
    auto b = parseHlc(hlc.next());
    EXPECT_EQ(a.physical, static_cast<std::uint64_t>(kT0));
    EXPECT_EQ(b.physical, a.physical);
    EXPECT_EQ(a.counter, 0u);
    EXPECT_EQ(b.counter, 1u);

    std::string previous = hlc.next();
    clock.set(kT0 - 60'000);  // the wall clock is set back a minute
    // While the wall clock is behind the last value, next() keeps physical at kT0 and only raises
    // the counter, so every value still compares greater.
    for (int i = 0; i < 5; ++i) {
        std::string v = hlc.next();
        EXPECT_EQ(compareHlc(v, previous), 1) << v << " after " << previous;
        EXPECT_EQ(parseHlc(v).physical, static_cast<std::uint64_t>(kT0));
        previous = v;
    }
    clock.set(kT0 + 5);  // once the wall clock passes the last value it leads again
    auto later = parseHlc(hlc.next());
    EXPECT_EQ(later.physical, static_cast<std::uint64_t>(kT0 + 5));
    EXPECT_EQ(later.counter, 0u);
}

TEST(HlcTest, CounterOverflowSpillsIntoNextMillisecond) {
    ManualClock clock(kT0);
    HybridLogicalClock hlc(kDevice, clock.fn());
    std::string previous;
    std::string last;
    // At a frozen time counters 0 through 0xffff fill kT0 in 65,536 calls; the 65,537th has no
    // fifth hex digit to grow into, so it moves to kT0 + 1 with counter 0.
    for (int i = 0; i < 65'537; ++i) {
        last = hlc.next();
        if (!previous.empty()) {
            ASSERT_EQ(compareHlc(last, previous), 1) << i;
        }
        previous = last;
    }
    auto p = parseHlc(last);
    EXPECT_EQ(p.physical, static_cast<std::uint64_t>(kT0 + 1));
    EXPECT_EQ(p.counter, 0u);
}

// Each case starts from lastPhysical = localPhysical, counter 0: a wall clock ahead of both wins
// with counter 0; a remote ahead gives t+100 and 7 + 1; a local ahead keeps t+50 with 0 + 1; a tie
// takes max(0, 9) + 1 = 10; a remote at t+1 with 0xffff cannot add one in four digits and carries
// to t+2, 0.
TEST(HlcTest, ObserveFollowsTheRules) {
    struct Case {
        const char* name;
        std::int64_t localPhysical;  // reached by next() at that wall time
        std::int64_t wall;           // wall clock at observe
        std::string remote;
        std::int64_t wantPhysical;
        std::uint32_t wantCounter;
    };
    const std::int64_t t = kT0;
    std::vector<Case> cases = {
        {"wall clock ahead of both", t, t + 10, formatHlc(t + 5, 7, "r"), t + 10, 0},
        {"remote ahead", t, t, formatHlc(t + 100, 7, "r"), t + 100, 8},
        {"local ahead", t + 50, t, formatHlc(t + 10, 9, "r"), t + 50, 1},
        {"tie takes the larger counter", t, t, formatHlc(t, 9, "r"), t, 10},
        {"remote counter at the top carries", t, t, formatHlc(t + 1, 0xffff, "r"), t + 2, 0},
    };
    for (const auto& c : cases) {
        ManualClock clock(c.localPhysical);
        HybridLogicalClock hlc(kDevice, clock.fn());
        hlc.next();  // lastPhysical = localPhysical, counter 0
        clock.set(c.wall);
        hlc.observe(c.remote);
        EXPECT_EQ(hlc.lastPhysical(), c.wantPhysical) << c.name;
        EXPECT_EQ(hlc.counter(), c.wantCounter) << c.name;
    }
}

// Three days is 3 × 24 × 3600 × 1000 = 259,200,000 ms, logged as 259200 s. The clock still adopts
// the far-ahead value, so the next local value orders after it, and a warning naming the value
// goes to the log, which is flushed before the file is read.
TEST(HlcTest, ObservedFarFutureClockIsFollowedAndReported) {
    test::TempDir logs;
    host::initLogging(logs.path(), false);
    ManualClock clock(kT0);
    HybridLogicalClock hlc(kDevice, clock.fn());
    std::string remote = formatHlc(kT0 + 3 * 24 * 3600 * 1000LL, 42, "ffffffff");
    hlc.observe(remote);
    std::string local = hlc.next();
    EXPECT_EQ(compareHlc(local, remote), 1);
    host::flushLog();
    std::string log = test::readFile(logs.path() / host::kLogFileName);
    EXPECT_NE(log.find("[warning]"), std::string::npos) << log;
    EXPECT_NE(log.find(remote), std::string::npos) << log;
    EXPECT_NE(log.find("259200 s ahead"), std::string::npos) << log;
}

// Each rejected value leaves lastPhysical and counter as next() set them: the zero clock constant,
// non-clock text, wrong part counts, non-hex digits, a five-digit counter, a 17-digit physical,
// the all-f value and a physical of 2^48.
TEST(HlcTest, ObserveIgnoresValuesThatAreNotClocksOrOutOfRange) {
    ManualClock clock(kT0);
    HybridLogicalClock hlc(kDevice, clock.fn());
    hlc.next();
    for (std::string value :
         {std::string(kZeroHlc), std::string("migration-0026"), std::string(""), std::string("1:2"),
          std::string("1:2:3:4"), std::string("zz:0001:abcd"), std::string("0001:10000:abcd"),
          std::string("00000000000000001:0001:abcd"), std::string("ffffffffffffffff:ffff:ffffffff"),
          formatHlc(std::uint64_t{1} << 48, 0, "x")}) {
        hlc.observe(value);
        EXPECT_EQ(hlc.lastPhysical(), kT0) << value;
        EXPECT_EQ(hlc.counter(), 0u) << value;
    }
    // The largest accepted time still leaves room for carries in 16 digits.
    hlc.observe(formatHlc(HybridLogicalClock::kMaxPhysical, 0xffff, "x"));
    // Counter 0xffff carries one millisecond past kMaxPhysical, and the next value is still 30
    // characters long.
    EXPECT_EQ(hlc.lastPhysical(), HybridLogicalClock::kMaxPhysical + 1);
    EXPECT_EQ(hlc.next().size(), 30u);
}

TEST(HlcTest, ParseAcceptsThreePartsWithHexNumbers) {
    auto p = parseHlc("0000018bcfe56800:00ff:456789ab");
    EXPECT_EQ(p.physical, 0x18bcfe56800u);
    EXPECT_EQ(p.counter, 0xffu);
    EXPECT_EQ(p.device, "456789ab");
    // Refused: wrong part counts, non-hex or empty numbers, and a counter of more than four
    // digits; each throws InvalidHlcError whose message ends with the input, empty input included.
    for (const char* bad : {"", "abc", "1:2", "1:2:3:4", "g:1:x", "1::x", ":1:x", "1:12345:x"}) {
        try {
            parseHlc(bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const InvalidHlcError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid HLC: ") + bad);
        }
    }
}

TEST(HlcTest, StringOrderEqualsClockOrder) {
    std::mt19937_64 rng(7);
    // Half the time pick returns an edge such as 0xf/0x10 or 0xff/0x100, where comparing unpadded
    // numbers as text would go wrong; otherwise a uniform value from 0 to max.
    auto pick = [&](std::vector<std::uint64_t> edges, std::uint64_t max) {
        if (rng() % 2 == 0)
            return edges[rng() % edges.size()];
        return rng() % (max + 1);
    };
    std::vector<std::string> devices = {"00000000", "0000000f", "456789ab", "ffffffff", "a0000000"};
    // The fixed seed 7 repeats the same 20,000 pairs each run; about one draw in three copies the
    // other side's physical or counter, so the counter and device tiebreaks are reached.
    for (int i = 0; i < 20'000; ++i) {
        std::uint64_t pa = pick({0, 0xf, 0x10, 0xff, 0x100, 0xffffffff, 0x100000000}, (1ull << 48));
        std::uint64_t pb = rng() % 3 == 0 ? pa : pick({0, 0xf, 0x10, 0xff, 0x100}, (1ull << 48));
        std::uint32_t ca = static_cast<std::uint32_t>(pick({0, 0xf, 0x10, 0xfff, 0x1000}, 0xffff));
        std::uint32_t cb = rng() % 3 == 0 ? ca : static_cast<std::uint32_t>(rng() % 0x10000);
        const auto& da = devices[rng() % devices.size()];
        const auto& db = devices[rng() % devices.size()];
        auto ta = std::tie(pa, ca, da);
        auto tb = std::tie(pb, cb, db);
        int want = ta < tb ? -1 : (tb < ta ? 1 : 0);
        ASSERT_EQ(compareHlc(formatHlc(pa, ca, da), formatHlc(pb, cb, db)), want)
            << formatHlc(pa, ca, da) << " vs " << formatHlc(pb, cb, db);
    }
}

TEST(HlcTest, TiedClocksAreOrderedByDeviceShortId) {
    ManualClock clock(kT0);
    HybridLogicalClock low("018bcfe5-6800-7abc-9def-000000000001", clock.fn());
    HybridLogicalClock high("018bcfe5-6800-7abc-9def-0000ffffffff", clock.fn());
    std::string a = low.next();
    std::string b = high.next();
    // The first 21 characters, physical, colon and counter, are equal here, so only the device
    // short id decides.
    EXPECT_EQ(a.substr(0, 21), b.substr(0, 21));
    EXPECT_EQ(compareHlc(b, a), 1);
    EXPECT_EQ(compareHlc(a, a), 0);
}

TEST(HlcTest, DeviceShortIdComesFromTheRandomEndOfTheId) {
    EXPECT_EQ(deviceShortId("018bcfe5-6800-7abc-9def-0123456789ab"), "456789ab");
    // ABC becomes 00000abc: lower-cased and left-padded with zeros to eight characters.
    EXPECT_EQ(deviceShortId("ABC"), "00000abc");
    // Two installations set up in the same millisecond share every leading digit of their
    // ids; their short ids must still differ.
    ManualClock clock(kT0);
    IdGenerator one(clock.fn());
    IdGenerator two(clock.fn());
    std::string a = one.next();
    std::string b = two.next();
    ASSERT_EQ(a.substr(0, 8), b.substr(0, 8));
    EXPECT_NE(deviceShortId(a), deviceShortId(b));
    for (char c : deviceShortId(a)) {
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    }
}

// Uses the real clock; each thread's values must be sorted in the order it got them, and all
// 20,000 must be distinct.
TEST(HlcTest, NextIsSafeAcrossThreads) {
    HybridLogicalClock hlc(kDevice);
    constexpr int kThreads = 4, kEach = 5'000;
    std::vector<std::vector<std::string>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                seen[t].push_back(hlc.next());
        });
    }
    for (auto& th : threads)
        th.join();
    std::set<std::string> all;
    for (const auto& list : seen) {
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
        all.insert(list.begin(), list.end());
    }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
}  // namespace zorvik::db
