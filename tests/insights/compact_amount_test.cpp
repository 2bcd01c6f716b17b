#include "insights/compact_amount.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace zorvik::insights {
namespace {

TEST(CompactAmount, RussianAndEnglishFormsAtEveryThreshold) {
    struct Case {
        std::int64_t minor;
        const char* ru;
        const char* en;
    } cases[] = {
        {0, "0", "0"},
        {94950, "950", "950"},
        {99949, "999", "999"},
        {250000, "2,5 тыс", "2.5K"},
        {100000, "1 тыс", "1K"},
        {995000, "10 тыс", "10K"},  // 9,95 thousand rounds to ten: no decimal
        {8'000'000, "80 тыс", "80K"},
        {4'540'000, "45 тыс", "45K"},
        {10'212'345, "102 тыс", "102K"},
        {-8'000'000, "80 тыс", "80K"},  // the sign is the caller's
        // 999 600 is a thousand thousands after rounding: a million, never "1000 тыс".
        {99'960'000, "1 млн", "1M"},
        {150'000'000, "1,5 млн", "1.5M"},
        {999'000'000, "10 млн", "10M"},
        {6'000'000'000, "60 млн", "60M"},
        {std::numeric_limits<std::int64_t>::min(), "92233720369 млн", "92233720369M"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compactAmount(Lang::Ru, c.minor), c.ru) << c.minor;
        EXPECT_EQ(compactAmount(Lang::En, c.minor), c.en) << c.minor;
    }
}

}  // namespace
}  // namespace zorvik::insights
