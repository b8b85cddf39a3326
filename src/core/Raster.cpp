#include "Raster.h"

#include "Wide.h"

#include <algorithm>
#include <cstdlib>

namespace core {

namespace {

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

// Narrows [lo, hi] to the indices i whose coordinate origin + dir * i lies in [0, size).
// Every value involved is within 2^33, so 64 bits hold them.
void IntersectAxis(std::int64_t origin, int dir, std::int64_t size, std::int64_t& lo,
                   std::int64_t& hi) {
    if (dir > 0) {
        lo = std::max(lo, -origin);
        hi = std::min(hi, size - 1 - origin);
    } else {
        lo = std::max(lo, origin - size + 1);
        hi = std::min(hi, origin);
    }
}

// The steps of the line that land inside the buffer. Because k(i) never decreases, the steps
// inside along each axis form one contiguous range, found by solving k(i) >= kLo and
// k(i) <= kHi exactly. Returns false when no step is inside.
bool ClipSteps(const AxisLine& line, VisibleSteps& visible) {
    const auto steps = static_cast<std::int64_t>(line.steps);
    const auto rise = static_cast<std::int64_t>(line.rise);
    std::int64_t lo = 0;
    std::int64_t hi = steps - 1;
    IntersectAxis(line.major0, line.majorDir, line.majorSize, lo, hi);

    // The same on the minor axis gives the range of k, narrowed to the [0, rise] that k(i)
    // keeps to anyway. That makes every numerator below non-negative.
    std::int64_t kLo = 0;
    std::int64_t kHi = rise;
    IntersectAxis(line.minor0, line.minorDir, line.minorSize, kLo, kHi);
    if (kLo > kHi || lo > hi) {
        return false;
    }
    const std::uint64_t twoSteps = 2 * line.steps;
    const std::uint64_t twoRise = 2 * line.rise;
    // With rise 0, k(i) is 0 throughout and kLo = 0 <= kHi held above: no bound on i.
    // Each quotient below is at most steps < 2^32, so Divide's precondition holds.
    if (line.rise != 0 && kLo > 0) {
        // k(i) >= kLo  <=>  2 i rise >= 2 steps kLo - bias, a positive right side (bias <= steps).
        const U128 need = Subtract(Multiply(twoSteps, static_cast<std::uint64_t>(kLo)), line.bias);
        lo = std::max(lo, static_cast<std::int64_t>(Divide(Subtract(need, 1), twoRise)) + 1);
    }
    if (line.rise != 0 && kHi < rise) {
        // k(i) <= kHi  <=>  2 i rise <= 2 steps (kHi + 1) - bias - 1, which is >= steps - 1 >= 0.
        const U128 limit =
            Subtract(Multiply(twoSteps, static_cast<std::uint64_t>(kHi) + 1), line.bias + 1);
        hi = std::min(hi, static_cast<std::int64_t>(Divide(limit, twoRise)));
    }
    if (lo > hi) {
        return false;
    }
    const U128 numerator = Add(Multiply(2 * static_cast<std::uint64_t>(lo), line.rise), line.bias);
    const std::uint64_t k = Divide(numerator, twoSteps);
    visible =
        VisibleSteps{lo, hi - lo + 1, static_cast<std::int64_t>(k),
                     static_cast<std::int64_t>(Subtract(numerator, Multiply(k, twoSteps)).lo)};
    return true;
}

bool Inside(Point p, int width, int height) {
    return p.x >= 0 && p.x < width && p.y >= 0 && p.y < height;
}

} // namespace

void FillRect(const PixelBuffer& buffer, int left, int top, int right, int bottom,
              std::uint32_t pixel) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, buffer.width);
    bottom = std::min(bottom, buffer.height);
    for (int y = top; left < right && y < bottom; ++y) {
        std::fill_n(buffer.Row(y) + left, right - left, pixel);
    }
}

void DrawLine(const PixelBuffer& buffer, Point from, Point to, std::uint32_t pixel) {
    const std::int64_t dx = std::int64_t{to.x} - from.x;
    const std::int64_t dy = std::int64_t{to.y} - from.y;
    if ((dx == 0 && dy == 0) || buffer.width <= 0 || buffer.height <= 0) {
        return;
    }

    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const std::int64_t majorDelta = xMajor ? dx : dy;
    const std::int64_t minorDelta = xMajor ? dy : dx;
    AxisLine line{};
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
    VisibleSteps run{0, static_cast<std::int64_t>(line.steps), 0,
                     static_cast<std::int64_t>(line.bias)};
    if ((!Inside(from, buffer.width, buffer.height) || !Inside(to, buffer.width, buffer.height)) &&
        !ClipSteps(line, run)) {
        return;
    }

    const std::int64_t major = line.major0 + line.majorDir * run.first;
    const std::int64_t minor = line.minor0 + line.minorDir * run.k;
    const std::int64_t x = xMajor ? major : minor;
    const std::int64_t y = xMajor ? minor : major;
    std::uint32_t* const pixels = buffer.pixels;
    const std::ptrdiff_t stride = buffer.stride;

    if (line.rise == 0 && xMajor) {
        // A horizontal run is one contiguous span of the scanline.
        const std::int64_t left = line.majorDir > 0 ? x : x - (run.count - 1);
        std::fill_n(pixels + y * stride + left, run.count, pixel);
        return;
    }

    const std::ptrdiff_t majorStep = xMajor ? line.majorDir : line.majorDir * stride;
    const std::ptrdiff_t minorStep = xMajor ? line.minorDir * stride : line.minorDir;
    const auto twoSteps = static_cast<std::int64_t>(2 * line.steps);
    const auto twoRise = static_cast<std::int64_t>(2 * line.rise);
    std::int64_t error = run.error;
    std::ptrdiff_t offset = y * stride + x;
    for (std::int64_t i = 0; i < run.count; ++i) {
        pixels[offset] = pixel;
        offset += majorStep;
        error += twoRise;
        if (error >= twoSteps) {
            error -= twoSteps;
            offset += minorStep;
        }
    }
}

} // namespace core
