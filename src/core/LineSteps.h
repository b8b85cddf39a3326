// A line as the raster steps along it, shared by the direct drawing and the coverage: which
// pixels a line paints is decided here once.
#pragma once

#include "Geometry.h"
#include "Wide.h"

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

// Where the walk stands j steps on from a step whose remainder is `error`: how far k has moved,
// and the remainder there, the quotient and remainder of error + 2 * j * rise by 2 * steps.
// 0 <= error < 2 * steps and 0 <= j < 2^32; the quotient is at most rise, so Divide holds.
// Always inlined: where only k is wanted, the remainder's arithmetic then drops away.
struct StepState {
    std::int64_t k;
    std::int64_t error;
};

[[gnu::always_inline]] inline StepState Advance(const AxisLine& line, std::uint64_t error,
                                                std::uint64_t j) {
    const std::uint64_t twoSteps = 2 * line.steps;
    const U128 numerator = Add(Multiply(2 * j, line.rise), error);
    const std::uint64_t k = Divide(numerator, twoSteps);
    return StepState{static_cast<std::int64_t>(k),
                     static_cast<std::int64_t>(Subtract(numerator, Multiply(k, twoSteps)).lo)};
}

// The pixel of the first visible step.
inline void FirstPixel(const AxisLine& line, const VisibleSteps& visible, bool xMajor,
                       std::int64_t& x, std::int64_t& y) {
    const std::int64_t major = line.major0 + line.majorDir * visible.first;
    const std::int64_t minor = line.minor0 + line.minorDir * visible.k;
    x = xMajor ? major : minor;
    y = xMajor ? minor : major;
}

// The lengths of a line's runs: the steps that share one k. With 2 * steps = q * 2 * rise + rem
// (0 <= rem < 2 * rise), a run entered with error e (in [0, 2 * rise) once k has changed) holds
// the steps until the error reaches 2 * steps:
//     n = ceil((2 * steps - e) / (2 * rise)) = q + (e < rem ? 1 : 0),
// and the next run is entered with e + n * 2 * rise - 2 * steps = e + (e < rem ? 2 * rise : 0)
// - rem. The first run may be entered with any error in [0, 2 * steps), so it is divided out
// once. rise > 0.
struct RunLengths {
    std::int64_t q;
    std::int64_t rem;
    std::int64_t twoRise;
    std::int64_t first; // the first run's length
    std::int64_t error; // on entering the second run

    RunLengths(std::int64_t twoSteps, std::int64_t twoRise_, std::int64_t entry)
        : q(twoSteps / twoRise_), rem(twoSteps % twoRise_), twoRise(twoRise_),
          first((twoSteps - entry + twoRise_ - 1) / twoRise_),
          error(entry + first * twoRise_ - twoSteps) {}

    // The next run's length.
    std::int64_t Next() {
        const bool longer = error < rem;
        error += (longer ? twoRise : 0) - rem;
        return q + (longer ? 1 : 0);
    }
};

inline bool Inside(Point p, int width, int height) {
    return p.x >= 0 && p.x < width && p.y >= 0 && p.y < height;
}

// The line from `from` toward `to` along its major axis, with the steps that land in a buffer of
// width x height. Returns false when none does. Inline: it is on the path of every line drawn.
inline bool PrepareLine(int width, int height, Point from, Point to, AxisLine& line,
                        VisibleSteps& visible, bool& xMajor) {
    const std::int64_t dx = std::int64_t{to.x} - from.x;
    const std::int64_t dy = std::int64_t{to.y} - from.y;
    if ((dx == 0 && dy == 0) || width <= 0 || height <= 0) {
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
    line.majorSize = xMajor ? width : height;
    line.minorSize = xMajor ? height : width;

    // Both ends inside means every step is: the common case needs no clipping arithmetic.
    visible = VisibleSteps{0, static_cast<std::int64_t>(line.steps), 0,
                           static_cast<std::int64_t>(line.bias)};
    if (Inside(from, width, height) && Inside(to, width, height)) {
        return true;
    }
    return ClipSteps(line, visible);
}

} // namespace core::detail
