// Turning a point about a centre through its polar form, in whole degrees and whole pixels.
//
// The common case (an angle of 0 to 360, a centre of moderate size, a radius whose square fits
// in 32 bits) is inline here, so that a caller turning many points about one centre keeps the
// constants and the centre's checks out of its loop; the rare cases and the exact arithmetic are
// in Turning.cpp, whose comment states the steps.
#pragma once

#include "Geometry.h"

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

// Doubles must round to double at every operation; x87 code (32-bit x86 without SSE2 math)
// keeps more bits and would find other slopes. The inline part is compiled with its includer's
// options, so these hold for every includer.
static_assert(FLT_EVAL_METHOD == 0, "build with double arithmetic evaluated in double (SSE2)");
static_assert(std::numeric_limits<double>::is_iec559, "the turning needs IEEE-754 doubles");
#if defined(__FAST_MATH__)
#error "the turning needs IEEE double arithmetic as written: no -ffast-math"
#endif

namespace core {

// Turns `point` about `centre` by `angle` whole degrees and returns the turned point on the
// integer grid. Pure: the same arguments give the same point on every target.
inline Point TurnPoint(int angle, Point point, Point centre);

namespace turning_detail {

// x and y side by side: two lanes of doubles, and of 32-bit integers. Each lane's arithmetic is
// the IEEE double arithmetic of one coordinate, and a conversion truncates each lane.
using DoublePair = double __attribute__((vector_size(16)));
using IntPair = std::int32_t __attribute__((vector_size(8)));

// The whole degree of the polar angle, floor(polar), for offsets not on an axis.
//
// Off the axes the polar angle is a monotone function of a = |slope| within each sign pattern of
// (dx, dy), and a lies in [2^-32, 2^32] for any 32-bit coordinates. The table (built in
// Turning.cpp from the change points) splits that range into cells of 1/64 octave by the
// double's bit pattern (which orders like the double). Neighbouring change points lie at least
// 3.5 % apart, far more than a cell's 1.1 %, so a cell holds at most one: one comparison finds
// the degree. Per cell one word, so that a lookup reads one place: the change point's offset
// within the cell in the low 46 bits, then the whole degree below it and the one from it on,
// 9 bits each (degrees are below 360).
inline constexpr int CellShift = 52 - 6;
inline constexpr std::uint64_t FirstCell = std::bit_cast<std::uint64_t>(0x1p-32) >> CellShift;
inline constexpr std::uint64_t LastCell = std::bit_cast<std::uint64_t>(0x1p32) >> CellShift;
inline constexpr std::size_t CellCount = LastCell - FirstCell + 1;
inline constexpr std::uint64_t WithinCell = (std::uint64_t{1} << CellShift) - 1;

using PolarCells = std::array<std::array<std::uint64_t, CellCount>, 4>;
extern const PolarCells kPolarCells;

// The factors cos(t * D) and sin(t * D) rounded to double, side by side, and the slack that
// PlaceInDouble allows each estimate; repeated once more, so that angle + degree (at most 719)
// indexes them without a remainder.
struct Factors {
    DoublePair factor;
    DoublePair slack;
};
extern const std::array<Factors, 720> kFactors;

// Any angle and any 32-bit coordinates: the table's whole degree, and the exact ways for the
// rest.
[[gnu::noinline, gnu::cold]] Point TurnPointAnywhere(int angle, Point point, Point centre);

// Step 8 the exact way, for a turned degree t in [0, 720) (taken modulo 360) and a radius r.
[[gnu::noinline]] Point PlaceExactly(int t, int r, Point centre);

constexpr int Quadrant(std::int64_t dx, std::int64_t dy) {
    if (dx <= 0 && dy > 0) {
        return 90;
    }
    if (dx < 0 && dy <= 0) {
        return 180;
    }
    if (dx >= 0 && dy < 0) {
        return 270;
    }
    return 0;
}

// floor(polar). On the axes the base angle is zero (or a negative zero, which counts as
// positive), so the polar angle is the quadrant offset itself.
[[gnu::always_inline]] inline int PolarDegree(std::int64_t dx, std::int64_t dy) {
    if (dx == 0 || dy == 0) {
        return Quadrant(dx, dy);
    }
    // Offsets below 2^32 are exact as doubles, and so their quotient is the steps' slope.
    const double a = std::fabs(static_cast<double>(dy) / static_cast<double>(dx));
    const auto bits = std::bit_cast<std::uint64_t>(a);
    const int pattern = 2 * (dx < 0 ? 1 : 0) + (dy < 0 ? 1 : 0);
    const auto cell = static_cast<std::size_t>((bits >> CellShift) - FirstCell);
    const std::uint64_t packed = kPolarCells[static_cast<std::size_t>(pattern)][cell];
    // Which side of the change point is a shift of 0 or 9 more, with no branch: the side is as
    // hard to foresee as the slope.
    const auto above = static_cast<unsigned>((bits & WithinCell) >= (packed & WithinCell));
    return static_cast<int>((packed >> (CellShift + 9 * above)) & 0x1FF);
}

// trunc(factor * r + origin) for x and y at once, answered in double where that is provably the
// steps' answer. For r <= 46341 and |origin| < 2^20, the double estimate differs from the
// 64-bit-significand value v by less than (2r + |v|) * 2^-53 + (r + |v|) * 2^-64 < 2^-32 (the
// factor rounded to double, one product and one sum rounded, against two finer roundings; a
// compiler that fuses the multiply-add, as an includer's options may let it, rounds once less
// and stays within the bound). The estimate's bracket, estimate -+ 2^-31, each end rounded by at
// most 2^-33 (the estimate is below 2^21), then holds v; where both ends truncate alike, so does
// every value between them, v included. The factors 0 and 1 (at a turned angle of 0) have no
// slack: there the product and the sum are exact in double, and the estimate is v. Returns false
// where it cannot tell for either coordinate: the near-integers of the cosine or sine close to
// +-1 at the other right angles, the centre itself there, and the rare point that comes that
// close to an integer by chance.
[[gnu::always_inline]] inline bool PlaceInDouble(const Factors& factors, int r, DoublePair origin,
                                                 Point& placed) {
    const DoublePair estimate = factors.factor * static_cast<double>(r) + origin;
    const IntPair low = __builtin_convertvector(estimate - factors.slack, IntPair);
    const IntPair high = __builtin_convertvector(estimate + factors.slack, IntPair);
    placed = Point(low[0], low[1]);
    // Both lanes alike: all 64 bits of the comparison set.
    return std::bit_cast<std::uint64_t>(low == high) == ~std::uint64_t{0};
}

} // namespace turning_detail

// Inline wherever it is called, also where the compiler would not choose to (the redraw's loop):
// one point's turning then overlaps its neighbours' work instead of waiting for each root and
// quotient in turn. So it is called, never through its address: GCC cannot inline an indirect
// call to it, and refuses to build one at low optimisation.
[[gnu::always_inline]] inline Point TurnPoint(int angle, Point point, Point centre) {
    using namespace turning_detail;
    const std::int64_t dx = std::int64_t{point.x} - centre.x;
    const std::int64_t dy = std::int64_t{point.y} - centre.y;
    // While their sum is below 2^31 both squares and the sum are exact in double, fused into one
    // multiply-add or not; a larger sum rounds to no less than 2^31 either way.
    const auto x = static_cast<double>(dx);
    const auto y = static_cast<double>(dy);
    const double squares = x * x + y * y;
    // The double estimates below need a centre of moderate size.
    constexpr int Moderate = 1 << 20;
    const bool moderate = (centre.x > -Moderate) & (centre.x < Moderate) & (centre.y > -Moderate) &
                          (centre.y < Moderate);
    if (__builtin_expect(
            (static_cast<unsigned>(angle) > 360) | !moderate | !(squares <= 2147483647.0), 0)) {
        return TurnPointAnywhere(angle, point, centre);
    }
    // Radius, step 7: a sum below 2^31 is exact in double, and a root of at most 46341 truncates
    // as the integer root does (a non-square lies more than 1e-5 below the next whole root, far
    // above the rounding), as the 64-bit-significand root does.
    const auto r = static_cast<int>(std::sqrt(squares));
    // For angles 0 to 360 the turned degree is angle + floor(polar) (see TurnedDegree).
    const int t = angle + PolarDegree(dx, dy);
    Point placed;
    const DoublePair origin{static_cast<double>(centre.x), static_cast<double>(centre.y)};
    if (__builtin_expect(PlaceInDouble(kFactors[static_cast<std::size_t>(t)], r, origin, placed),
                         1)) {
        return placed;
    }
    // About one point in 120 (three right angles of 360): the exact way, from the degree and
    // radius found here, which are those of TurnPointAnywhere for these arguments.
    return PlaceExactly(t, r, centre);
}

} // namespace core
