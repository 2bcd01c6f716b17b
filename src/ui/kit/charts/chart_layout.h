// The arithmetic of the charts, kept apart from drawing so it can be checked without a
// window: which axis labels fit, the count-up curve, and donut geometry.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace zorvik::ui::charts {

// One axis label: the centre of its slot and the width its text needs, in pixels.
struct AxisLabel {
    double center = 0;
    double width = 0;
};

// Where a label's text starts: centred under its slot, pushed inside [0, extent] at the
// two ends.
double axisLabelLeft(const AxisLabel& label, double extent);

// The indexes of the labels to draw so that no two come closer than `gap` pixels: every
// k-th label counted back from the last (the newest bucket always keeps its label), with
// the smallest k that fits. None when a label is wider than the axis.
std::vector<int> visibleAxisLabels(const std::vector<AxisLabel>& labels, double extent,
                                   double gap = 8);

// The cubic ease-out count-up: the value shown `elapsedMs` into a `durationMs` climb
// from 0 to `target`; `target` itself once the time is up.
std::int64_t countUpValue(std::int64_t target, std::int64_t elapsedMs,
                          std::int64_t durationMs = 1200);

// The donut's sweep: each value's start and span in degrees clockwise from 12 o'clock.
struct Sweep {
    double start = 0;
    double span = 0;
};
std::vector<Sweep> donutSweeps(const std::vector<std::int64_t>& values);

// The segment under a point given relative to the centre (x right, y down), if it lies
// in the ring between `inner` and `outer`.
std::optional<int> donutSegmentAt(const std::vector<Sweep>& sweeps, double x, double y,
                                  double inner, double outer);

// The value an axis runs to: `value` rounded up to 1, 2 or 5 times a power of ten.
std::int64_t niceCeiling(std::int64_t value);

}  // namespace zorvik::ui::charts
