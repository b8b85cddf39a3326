// A line as the raster steps along it, shared by the direct drawing and the coverage: which
// pixels a line paints is decided here once.
#pragma once

#include "Raster.h"

#include <cstdint>

namespace core::detail {

// A line seen along its major axis. Step i (0 <= i < steps) sits at major coordinate
// major0 + majorDir * i and minor coordinate minor0 + minorDir * k(i), where
//     k(i) = floor((2 * i * rise + bias) / (2 * steps))
// is i * rise / steps rounded to the nearest integer. The bias settles the half-way case toward
// the smaller coordinate: steps - 1 when the minor coordinate grows (round half down), steps when
// it shrinks (round half up in k, which is again down in the coordinate). k(i) never decreases
// and stays within [0, rise].
struct AxisLine {
    std::int64_t major0;
    std::int64_t minor0;
    int majorDir;
    int minorDir;
    std::uint64_t steps; // |major delta|, 1 to 2^32 - 1
    std::uint64_t rise;  // |minor delta| <= steps
    std::uint64_t bias;
    std::int64_t majorSize;
    std::int64_t minorSize;
};

// Where the walk over the visible steps begins and how long it runs. k and error are the
// quotient and remainder of 2 * first * rise + bias by 2 * steps.
struct VisibleSteps {
    std::int64_t first;
    std::int64_t count;
    std::int64_t k;
    std::int64_t error;
};

// The line from `from` toward `to` along its major axis, with the steps that land in the buffer
// (only its width and height count). Returns false when none does.
bool PrepareLine(const PixelBuffer& buffer, Point from, Point to, AxisLine& line,
                 VisibleSteps& visible, bool& xMajor);

} // namespace core::detail
