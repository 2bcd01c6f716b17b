// The arithmetic the charts draw with: axis labels that never overlap, the count-up
// curve and the donut's hit test.
#include <gtest/gtest.h>

#include "ui/kit/charts/chart_layout.h"

namespace zorvik::ui::charts {
namespace {

std::vector<AxisLabel> evenLabels(int count, double extent, double width) {
    std::vector<AxisLabel> labels;
    const double slot = extent / count;
    for (int i = 0; i < count; ++i) {
        labels.push_back({slot * (i + 0.5), width});
    }
    return labels;
}

TEST(ChartLayout, AxisLabelsAreThinnedUntilNoneOverlapsAndTheNewestStays) {
    // Labels at the ends are pushed inside the axis.
    EXPECT_EQ(axisLabelLeft({5, 30}, 100), 0);
    EXPECT_EQ(axisLabelLeft({95, 30}, 100), 70);
    EXPECT_EQ(axisLabelLeft({50, 30}, 100), 35);
    struct Case {
        int count;
        double extent;
        double width;
        std::vector<int> expected;
    } cases[] = {
        {6, 600, 30, {0, 1, 2, 3, 4, 5}},
        {12, 240, 30, {2, 5, 8, 11}},
        {30, 300, 14, {2, 5, 8, 11, 14, 17, 20, 23, 26, 29}},
        {3, 20, 30, {}},  // not even one fits
    };
    for (const auto& c : cases) {
        auto labels = evenLabels(c.count, c.extent, c.width);
        auto picked = visibleAxisLabels(labels, c.extent);
        EXPECT_EQ(picked, c.expected) << c.count << " in " << c.extent;
        for (std::size_t i = 1; i < picked.size(); ++i) {
            const auto& a = labels[picked[i - 1]];
            const auto& b = labels[picked[i]];
            EXPECT_LE(axisLabelLeft(a, c.extent) + a.width + 8, axisLabelLeft(b, c.extent));
            EXPECT_GE(axisLabelLeft(a, c.extent), 0);
            EXPECT_LE(axisLabelLeft(b, c.extent) + b.width, c.extent);
        }
    }
    // Uneven widths: a long label forces a wider step than its neighbours need.
    std::vector<AxisLabel> mixed = {{25, 20}, {75, 90}, {125, 20}, {175, 20}};
    EXPECT_EQ(visibleAxisLabels(mixed, 200), (std::vector<int>{1, 3}));
}

TEST(ChartLayout, CountUpEasesOutAndLandsOnTheTarget) {
    EXPECT_EQ(countUpValue(100000, 0), 0);
    EXPECT_EQ(countUpValue(100000, 600), 87500);  // 1 − 0.5³
    EXPECT_EQ(countUpValue(100000, 1200), 100000);
    EXPECT_EQ(countUpValue(100000, 5000), 100000);
    EXPECT_EQ(countUpValue(-4000, 600), -3500);
    std::int64_t previous = 0;
    for (int t = 0; t <= 1200; t += 50) {
        const std::int64_t v = countUpValue(1'000'000, t);
        EXPECT_GE(v, previous);
        previous = v;
    }
}

TEST(ChartLayout, DonutSweepsAndHitTest) {
    auto sweeps = donutSweeps({300, 100, 0});
    ASSERT_EQ(sweeps.size(), 3u);
    EXPECT_DOUBLE_EQ(sweeps[0].span, 270);
    EXPECT_DOUBLE_EQ(sweeps[1].start, 270);
    EXPECT_DOUBLE_EQ(sweeps[2].span, 0);
    // Right of the centre is 90° (first), left is 270° (second), the hole hits nothing.
    EXPECT_EQ(donutSegmentAt(sweeps, 80, 0, 60, 100), 0);
    EXPECT_EQ(donutSegmentAt(sweeps, -80, -1, 60, 100), 1);
    EXPECT_EQ(donutSegmentAt(sweeps, 10, 10, 60, 100), std::nullopt);
    EXPECT_EQ(donutSegmentAt(sweeps, 200, 0, 60, 100), std::nullopt);
    EXPECT_TRUE(donutSweeps({0, 0}).at(0).span == 0);
}

TEST(ChartLayout, AxisCeilingIsOneTwoOrFive) {
    EXPECT_EQ(niceCeiling(0), 0);
    EXPECT_EQ(niceCeiling(7), 10);
    EXPECT_EQ(niceCeiling(130), 200);
    EXPECT_EQ(niceCeiling(4999), 5000);
    EXPECT_EQ(niceCeiling(5001), 10000);
}

}  // namespace
}  // namespace zorvik::ui::charts
