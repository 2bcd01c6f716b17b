// The value axis of the income and expense bars: round gridlines that a person can read
// ("20 тыс", "0", "−20 тыс"), computed apart from drawing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "insights/texts.h"

namespace zorvik::insights {

struct AxisTick {
    std::int64_t valueMinor = 0;  // signed: income above zero, expense below
    std::string label;            // compact, "−" before a negative value
};

struct ValueAxis {
    std::int64_t topMinor = 0;     // the highest value the plot shows (≥ 0)
    std::int64_t bottomMinor = 0;  // the lowest, as a positive depth below zero
    std::int64_t stepMinor = 0;    // 1, 2 or 5 times a power of ten whole units
    std::vector<AxisTick> ticks;   // from the top down, zero included
};

// An axis holding `upMinor` above zero and `downMinor` below it (both ≥ 0) with 3 to 5
// gridlines in all; a side without bars still gets one step, so the zero line is never
// the plot's edge. Nothing to show (both 0) gives 0 and one step of one unit each way.
ValueAxis valueAxis(Lang lang, std::int64_t upMinor, std::int64_t downMinor);

}  // namespace zorvik::insights
