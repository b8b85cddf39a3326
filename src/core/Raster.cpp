#include "Raster.h"

#include "LineSteps.h"
#include "Wide.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace core {

using detail::AxisLine;
using detail::ClipSteps;
using detail::PrepareLine;
using detail::VisibleSteps;

namespace {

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

} // namespace

// Because k(i) never decreases, the steps inside along each axis form one contiguous range, found
// by solving k(i) >= kLo and k(i) <= kHi exactly.
bool detail::ClipSteps(const AxisLine& line, VisibleSteps& visible) {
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
    const detail::StepState at = detail::Advance(line, line.bias, static_cast<std::uint64_t>(lo));
    visible = VisibleSteps{lo, hi - lo + 1, at.k, at.error};
    return true;
}

void FillRect(const PixelBuffer& buffer, int left, int top, int right, int bottom,
              std::uint32_t pixel) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, buffer.width);
    bottom = std::min(bottom, buffer.height);
    if (left >= right || top >= bottom) {
        return;
    }
    // A pixel whose four bytes are alike (white, black) is a byte fill, which the library does in
    // wide stores where a loop of 4-byte stores would not be widened at this optimisation level.
    const auto length = static_cast<std::size_t>(right - left);
    const bool bytesAlike = pixel == (pixel & 0xFFu) * 0x01010101u;
    for (int y = top; y < bottom; ++y) {
        std::uint32_t* at = buffer.Row(y) + left;
        if (bytesAlike) {
            std::memset(at, static_cast<int>(pixel & 0xFFu), length * sizeof(std::uint32_t));
        } else {
            std::fill_n(at, length, pixel);
        }
    }
}

namespace {

// The offset in the buffer of the first visible step.
std::ptrdiff_t FirstOffset(const PixelBuffer& buffer, const AxisLine& line,
                           const VisibleSteps& visible, bool xMajor) {
    std::int64_t x = 0;
    std::int64_t y = 0;
    detail::FirstPixel(line, visible, xMajor, x, y);
    return static_cast<std::ptrdiff_t>(y * buffer.stride + x);
}

// Paints `count` pixels of a row, from `offset` on in direction `dir`.
void FillRun(std::uint32_t* pixels, std::ptrdiff_t offset, int dir, std::int64_t count,
             std::uint32_t pixel) {
    std::fill_n(pixels + (dir > 0 ? offset : offset - (count - 1)), count, pixel);
}

// The visible steps one at a time: a store, a step along the major axis, and the error step.
void Walk(const PixelBuffer& buffer, const AxisLine& line, const VisibleSteps& visible, bool xMajor,
          std::uint32_t pixel) {
    const std::ptrdiff_t majorStep = xMajor ? line.majorDir : line.majorDir * buffer.stride;
    const std::ptrdiff_t minorStep = xMajor ? line.minorDir * buffer.stride : line.minorDir;
    const auto twoSteps = static_cast<std::int64_t>(2 * line.steps);
    const auto twoRise = static_cast<std::int64_t>(2 * line.rise);
    std::int64_t error = visible.error;
    std::ptrdiff_t offset = FirstOffset(buffer, line, visible, xMajor);
    for (std::int64_t i = 0; i < visible.count; ++i) {
        buffer.pixels[offset] = pixel;
        offset += majorStep;
        error += twoRise;
        if (error >= twoSteps) {
            error -= twoSteps;
            offset += minorStep;
        }
    }
}

} // namespace

// Each row of an x-major line is one contiguous fill, its length from RunLengths. Lines whose
// runs would be shorter than four pixels are walked pixel by pixel instead, which is faster for
// them.
void DrawLine(const PixelBuffer& buffer, Point from, Point to, std::uint32_t pixel) {
    AxisLine line{};
    VisibleSteps visible{};
    bool xMajor = false;
    if (!PrepareLine(buffer.width, buffer.height, from, to, line, visible, xMajor)) {
        return;
    }
    const auto twoSteps = static_cast<std::int64_t>(2 * line.steps);
    const auto twoRise = static_cast<std::int64_t>(2 * line.rise);
    // Runs pay where they are long: a run costs a branch that a walk of one or two pixels does
    // not. Steeper lines, and all y-major ones, are walked one store per step.
    constexpr std::int64_t ShortestRun = 4;
    if (!xMajor || (line.rise != 0 && twoSteps < ShortestRun * twoRise)) {
        Walk(buffer, line, visible, xMajor, pixel);
        return;
    }
    std::uint32_t* const pixels = buffer.pixels;
    std::ptrdiff_t offset = FirstOffset(buffer, line, visible, xMajor);
    std::int64_t remaining = visible.count;
    if (line.rise == 0) { // a horizontal line is one run
        FillRun(pixels, offset, line.majorDir, remaining, pixel);
        return;
    }

    const std::ptrdiff_t rowStep = line.minorDir * buffer.stride;
    detail::RunLengths runs(twoSteps, twoRise, visible.error);
    std::int64_t run = runs.first;
    while (true) {
        const std::int64_t count = std::min(run, remaining);
        FillRun(pixels, offset, line.majorDir, count, pixel);
        remaining -= count;
        if (remaining == 0) {
            return;
        }
        offset += line.majorDir * count + rowStep;
        run = runs.Next();
    }
}

void DrawLinePixelByPixel(const PixelBuffer& buffer, Point from, Point to, std::uint32_t pixel) {
    AxisLine line{};
    VisibleSteps visible{};
    bool xMajor = false;
    if (PrepareLine(buffer.width, buffer.height, from, to, line, visible, xMajor)) {
        Walk(buffer, line, visible, xMajor, pixel);
    }
}

} // namespace core
