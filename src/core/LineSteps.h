// A line as the raster steps along it, shared by the direct drawing and the coverage: which
// pixels a line paints is decided here once.
#pragma once

#include "Raster.h"

#include <cstdint>
#include <cstdlib>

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

// The steps of the line that land inside a buffer of line.majorSize x line.minorSize: one
// contiguous range, or false when there are none.
bool ClipSteps(const AxisLine& line, VisibleSteps& visible);

inline bool Inside(Point p, int width, int height) {
    return p.x >= 0 && p.x < width && p.y >= 0 && p.y < height;
}

// The line from `from` toward `to` along its major axis, with the steps that land in the buffer
// (only its width and height count). Returns false when none does. Inline: it is on the path of
// every line drawn.
inline bool PrepareLine(const PixelBuffer& buffer, Point from, Point to, AxisLine& line,
                        VisibleSteps& visible, bool& xMajor) {
    const std::int64_t dx = std::int64_t{to.x} - from.x;
    const std::int64_t dy = std::int64_t{to.y} - from.y;
    if ((dx == 0 && dy == 0) || buffer.width <= 0 || buffer.height <= 0) {
        return false;
    }
    xMajor = std::llabs(dx) >= std::llabs(dy);
    const std::int64_t majorDelta = xMajor ? dx : dy;
    const std::int64_t minorDelta = xMajor ? dy : dx;
    line.major0 = xMajor ? from.x : from.y;
    line.minor0 = xMajor ? from.y : from.x;
    line.majorDir = majorDelta < 0 ? -1 : 1;
    line.minorDir = minorDelta < 0 ? -1 : 1;
    line.steps = static_cast<std::uint64_t>(std::llabs(majorDelta));
    line.rise = static_cast<std::uint64_t>(std::llabs(minorDelta));
    line.bias = line.minorDir > 0 ? line.steps - 1 : line.steps;
    line.majorSize = xMajor ? buffer.width : buffer.height;
    line.minorSize = xMajor ? buffer.height : buffer.width;

    // Both ends inside means every step is: the common case needs no clipping arithmetic.
    visible = VisibleSteps{0, static_cast<std::int64_t>(line.steps), 0,
                           static_cast<std::int64_t>(line.bias)};
    if (Inside(from, buffer.width, buffer.height) && Inside(to, buffer.width, buffer.height)) {
        return true;
    }
    return ClipSteps(line, visible);
}


} // namespace core::detail
