#include "insights/chart_axis.h"

#include <algorithm>

#include "insights/compact_amount.h"
#include "ledger/money.h"

namespace zorvik::insights {

namespace {

constexpr std::int64_t kUnit = 100;  // minor units of one whole unit

// The smallest 1, 2 or 5 × 10^k whole units that is at least `minor`.
std::int64_t roundStep(std::int64_t minor) {
    std::int64_t power = kUnit;
    while (true) {
        for (std::int64_t m : {1, 2, 5}) {
            if (power * m >= minor) {
                return power * m;
            }
        }
        if (power > INT64_MAX / 100) {
            return power * 10;
        }
        power *= 10;
    }
}

std::int64_t stepsFor(std::int64_t value, std::int64_t step) {
    return value == 0 ? 0 : (value - 1) / step + 1;
}

}  // namespace

ValueAxis valueAxis(Lang lang, std::int64_t upMinor, std::int64_t downMinor) {
    const std::int64_t up = std::max<std::int64_t>(0, upMinor);
    const std::int64_t down = std::max<std::int64_t>(0, downMinor);
    // Four intervals over the whole span is the aim; a side without bars takes one.
    std::int64_t step = roundStep(std::max<std::int64_t>(1, (up / 4) + (down / 4) + 1));
    std::int64_t above = 0;
    std::int64_t below = 0;
    while (true) {
        above = std::max<std::int64_t>(1, stepsFor(up, step));
        below = std::max<std::int64_t>(1, stepsFor(down, step));
        if (above + below <= 4 || step > INT64_MAX / 10) {
            break;
        }
        step = roundStep(step + 1);
    }
    ValueAxis axis;
    axis.stepMinor = step;
    axis.topMinor = above * step;
    axis.bottomMinor = below * step;
    // Steps below a thousand units keep every digit ("1 500"); from a thousand on the
    // compact form is exact, since every tick is a whole number of steps.
    const bool compact = step >= 1000 * kUnit;
    for (std::int64_t i = above; i >= -below; --i) {
        const std::int64_t v = i * step;
        axis.ticks.push_back(
            {v, compact ? (v < 0 ? std::string("\u2212") : std::string()) + compactAmount(lang, v)
                        : ledger::formatMoneyWhole(v)});
    }
    return axis;
}

}  // namespace zorvik::insights
