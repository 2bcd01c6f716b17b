/*
 * Pure arithmetic for the charts, needing no widget: placing and thinning axis labels, the eased
 * count-up, donut sweep angles with hit testing, and rounding an axis maximum up. Every function
 * works only on its arguments and shares no state.
 */
#include "ui/kit/charts/chart_layout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zorvik::ui::charts {

double axisLabelLeft(const AxisLabel& label, double extent) {
    // Example: centre 5, width 40, extent 300 gives -15, clamped to 0. The max keeps the upper
    // bound no lower than 0 when a label is wider than the axis, as std::clamp requires.
    return std::clamp(label.center - label.width / 2, 0.0, std::max(0.0, extent - label.width));
}

std::vector<int> visibleAxisLabels(const std::vector<AxisLabel>& labels, double extent,
                                   double gap) {
    const int n = static_cast<int>(labels.size());
    for (const auto& label : labels) {
        if (label.width > extent) {
            return {};
        }
    }
    // Compares each picked label with the next one, using the positions after clamping at the
    // ends.
    auto fits = [&](const std::vector<int>& picked) {
        for (std::size_t i = 1; i < picked.size(); ++i) {
            const AxisLabel& prev = labels[picked[i - 1]];
            const AxisLabel& next = labels[picked[i]];
            if (axisLabelLeft(prev, extent) + prev.width + gap > axisLabelLeft(next, extent)) {
                return false;
            }
        }
        return true;
    };
    for (int step = 1; step <= n; ++step) {
        std::vector<int> picked;
        // Starting at (n - 1) % step keeps the last label in every pick. Example: n = 7 and step 3
        // picks 0, 3, 6. With step = n, only the last label remains, and a single label always
        // fits; an empty list never enters the loop and returns none.
        for (int i = (n - 1) % step; i < n; i += step) {
            picked.push_back(i);
        }
        if (fits(picked)) {
            return picked;
        }
    }
    return {};
}

std::int64_t countUpValue(std::int64_t target, std::int64_t elapsedMs, std::int64_t durationMs) {
    if (durationMs <= 0 || elapsedMs >= durationMs) {
        return target;
    }
    if (elapsedMs <= 0) {
        return 0;
    }
    const double t = static_cast<double>(elapsedMs) / static_cast<double>(durationMs);
    // Example: target 1000, 600 of 1200 ms gives t = 0.5 and eased = 1 - 0.125 = 0.875, so 875.
    const double eased = 1 - std::pow(1 - t, 3);
    return static_cast<std::int64_t>(std::llround(static_cast<double>(target) * eased));
}

std::vector<Sweep> donutSweeps(const std::vector<std::int64_t>& values) {
    // The sum is kept in long double so that adding many large int64 values does not overflow.
    long double total = 0;
    for (auto v : values) {
        total += v > 0 ? v : 0;
    }
    std::vector<Sweep> out;
    double start = 0;
    for (auto v : values) {
        // Zero and negative values still get an entry, with span 0, so sweep indexes match value
        // indexes. Example: {1, 3} gives {0, 90} and {90, 270}.
        const double span = total > 0 && v > 0 ? static_cast<double>(360.0L * v / total) : 0.0;
        out.push_back({start, span});
        start += span;
    }
    return out;
}

std::optional<int> donutSegmentAt(const std::vector<Sweep>& sweeps, double x, double y,
                                  double inner, double outer) {
    const double r = std::hypot(x, y);
    if (r < inner || r > outer) {
        return std::nullopt;
    }
    // Clockwise from 12 o'clock with y pointing down.
    double angle = std::atan2(x, -y) * 180 / std::numbers::pi;
    if (angle < 0) {
        angle += 360;
    }
    for (std::size_t i = 0; i < sweeps.size(); ++i) {
        // The interval is half-open, so a point exactly on a boundary belongs to the later
        // segment.
        if (sweeps[i].span > 0 && angle >= sweeps[i].start &&
            angle < sweeps[i].start + sweeps[i].span) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

std::int64_t niceCeiling(std::int64_t value) {
    if (value <= 0) {
        return 0;
    }
    std::int64_t power = 1;
    // Finds the largest power of ten not above the value. Example: 3400 gives power 1000, then 5 ×
    // 1000 = 5000 is the first multiple that reaches it.
    while (power <= value / 10) {
        power *= 10;
    }
    for (std::int64_t m : {1, 2, 5, 10}) {
        if (m * power >= value) {
            return m * power;
        }
    }
    return 10 * power;
}

}  // namespace zorvik::ui::charts
