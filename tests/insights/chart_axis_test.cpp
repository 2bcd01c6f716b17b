/*
 * Checks valueAxis. It turns an amount above zero and an amount below zero, both in minor units,
 * into a step, a top, a bottom and labelled ticks listed from top to bottom. One case is traced to
 * exact labels, and a table of extremes checks the rules every axis keeps.
 */
#include "insights/chart_axis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvik::insights {
namespace {

// Collects the tick labels in order, so a whole axis can be compared with one vector.
std::vector<std::string> labels(const ValueAxis& axis) {
    std::vector<std::string> out;
    for (const auto& t : axis.ticks) {
        out.push_back(t.label);
    }
    return out;
}

// 125050 minor below zero and nothing above gives a step of 50000. That leaves one step above zero
// and three below it, so the bottom of 150000 covers 125050. Labels are in whole units, so 50000
// minor prints as "500".
TEST(ValueAxis, OneExpenseLeavesRoomAboveZeroWithRoundSteps) {
    const ValueAxis axis = valueAxis(Lang::Ru, 0, 125050);
    EXPECT_EQ(axis.stepMinor, 50000);
    EXPECT_EQ(axis.topMinor, 50000);
    EXPECT_EQ(axis.bottomMinor, 150000);
    EXPECT_EQ(labels(axis),
              (std::vector<std::string>{"500", "0", "\u2212500", "\u22121 000", "\u22121 500"}));
}

TEST(ValueAxis, ThreeToFiveGridlinesWithCompactLabels) {
    struct Case {
        std::int64_t up, down;
    } cases[] = {{0, 0},          {1, 0},           {10'000'000, 8'000'000}, {1'000'000'000, 0},
                 {7'777'700, 13}, {99'999'999, 99}, {0, 2'500'000'000'000}};
    for (const auto& c : cases) {
        const ValueAxis axis = valueAxis(Lang::Ru, c.up, c.down);
        SCOPED_TRACE(std::to_string(c.up) + " " + std::to_string(c.down));
        EXPECT_GE(axis.ticks.size(), 3u);
        EXPECT_LE(axis.ticks.size(), 5u);
        EXPECT_GE(axis.topMinor, c.up);
        EXPECT_GE(axis.bottomMinor, c.down);
        // Even with nothing above zero, the top stays positive, so zero is never the top edge.
        EXPECT_GT(axis.topMinor, 0);
        EXPECT_GT(axis.bottomMinor, 0);
        for (const auto& t : axis.ticks) {
            // Each tick is a multiple of the step, so zero always falls on a gridline.
            EXPECT_EQ(t.valueMinor % axis.stepMinor, 0);
        }
    }
    // Tick values of 100 000 units switch to the compact thousands form in each language.
    EXPECT_EQ(
        labels(valueAxis(Lang::Ru, 10'000'000, 8'000'000)),
        (std::vector<std::string>{"100 тыс", "50 тыс", "0", "\u221250 тыс", "\u2212100 тыс"}));
    EXPECT_EQ(labels(valueAxis(Lang::En, 10'000'000, 8'000'000)),
              (std::vector<std::string>{"100K", "50K", "0", "\u221250K", "\u2212100K"}));
}

}  // namespace
}  // namespace zorvik::insights
