// Turning a point about a centre through its polar form, in whole degrees and whole pixels.
//
// The common case (an angle of 0 to 360, a centre of moderate size, a radius whose square fits
// in 32 bits) is inline here, so that a caller turning many points about one centre keeps the
// constants and the centre's checks out of its loop; the rare cases and the exact arithmetic are
// in Turning.cpp, whose comment states the steps.
#pragma once

#include "BitCast.h"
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
// (dx, dy), and a lies in [2^-32, 2^32) for any 32-bit coordinates. The table (built in
// Turning.cpp from the change points) splits that range into cells of 1/64 octave by the
// double's bit pattern (which orders like the double). Neighbouring change points lie at least
// 3.5 % apart, far more than a cell's 1.1 %, so a cell holds at most one: one comparison finds
// the degree. Per cell one word, so that a lookup reads one place: the change point's offset
// within the cell in the high 46 bits, where it compares with the slope's offset shifted up
// alike, then the whole degree below it and, lowest, the one from it on, 9 bits each (degrees
// are below 360). The 64 octaves make 4096 cells, so that a sign pattern's row starts at a
// shift of the pattern.
inline constexpr int CellShift = 52 - 6;
inline constexpr std::uint64_t FirstCell = BitCast<std::uint64_t>(0x1p-32) >> CellShift;
inline constexpr std::uint64_t EndCell = BitCast<std::uint64_t>(0x1p32) >> CellShift;
inline constexpr std::size_t CellCount = EndCell - FirstCell;
static_assert(CellCount == 4096);
inline constexpr std::uint64_t WithinCell = (std::uint64_t{1} << CellShift) - 1;
inline constexpr int OffsetShift = 64 - CellShift;
inline constexpr std::uint64_t Degrees = (std::uint64_t{1} << OffsetShift) - 1;

using PolarCells = std::array<std::array<std::uint64_t, CellCount>, 4>;
extern const PolarCells kPolarCells;

// The factors cos(t * D) and sin(t * D) rounded to double, side by side, and whether one of them
// lies within a hair of +-1 without being +-1 (see PlaceInDouble); repeated once more, so that
// angle + degree (at most 719) indexes them without a remainder.
struct Factors {
    DoublePair factor;
    bool nearOne;
};
extern const std::array<Factors, 720> kFactors;

// Any angle and any 32-bit coordinates: the table's whole degree, and the exact ways for the
// rest.
[[gnu::noinline, gnu::cold]] Point TurnPointAnywhere(int angle, Point point, Point centre);

// Step 8 at a turned degree t (in [0, 720), taken modulo 360) where one factor lies a hair from
// +-1: `placed` as PlaceInDouble gives it, with that factor's coordinate found exactly.
[[gnu::noinline]] Point PlaceNearOne(int t, int r, Point centre, Point placed);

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
[[gnu::always_inline]] inline unsigned PolarDegree(std::int64_t dx, std::int64_t dy) {
    if (dx == 0 || dy == 0) {
        return static_cast<unsigned>(Quadrant(dx, dy));
    }
    // Offsets below 2^32 are exact as doubles, and so their quotient is the steps' slope.
    const double a = std::fabs(static_cast<double>(dy) / static_cast<double>(dx));
    const auto bits = BitCast<std::uint64_t>(a);
    const std::size_t pattern = 2 * std::size_t{dx < 0} + std::size_t{dy < 0};
    const auto cell = static_cast<std::size_t>((bits >> CellShift) - FirstCell);
    const std::uint64_t packed = kPolarCells[pattern][cell];
    // The slope's offset, shifted up, with the degree bits set: below the word exactly when the
    // offset is below the change point's. The side then is a shift of 9 or 0, with no branch: it
    // is as hard to foresee as the slope.
    const std::uint64_t offset = bits << OffsetShift | Degrees;
    const unsigned shift = offset < packed ? 9 : 0;
    return static_cast<unsigned>((packed >> shift) & 0x1FF);
}

// trunc(factor * r + origin) for x and y at once, in double, for r <= 46341 and |origin| < 2^20.
// The double estimate differs from the 64-bit-significand value v by less than
// (2r + |v|) * 2^-53 + (r + |v|) * 2^-64 < 2^-32 (the factor rounded to double, one product and
// one sum rounded, against two finer roundings; a compiler that fuses the multiply-add, as an
// includer's options may let it, rounds once less and stays within the bound). v in turn lies
// within 2^-43 of the exact factor * r + origin (two roundings at magnitudes below 2^21). For
// every factor not near +-1, each multiple factor * r with 1 <= r <= 46341 lies more than 2^-30
// from a whole number (a test checks them all, with the double factors, which are within 2^-38
// of the exact ones at these radii), and so does factor * r + origin for the whole origin: no
// whole number lies between the estimate and v, and both truncate alike. At r = 0 the estimate
// is the origin itself, and so is v. Near +-1 (at the turned degrees 90, 180 and 270) the
// multiples come within 2^-46 of whole numbers, and there only the exact way can tell.
[[gnu::always_inline]] inline Point PlaceInDouble(DoublePair factor, int r, DoublePair origin) {
    const DoublePair estimate = factor * static_cast<double>(r) + origin;
    return BitCast<Point>(__builtin_convertvector(estimate, IntPair));
}

// The correctly rounded square root of a double, for a sum of squares. std::sqrt is that too,
// but unless errno is known to be unread it also tests every argument for a negative one.
[[gnu::always_inline]] inline double Root(double squares) {
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
    // In place: the instruction keeps the rest of its destination, so a destination of its own
    // would wait for whatever last wrote it.
    double root = squares;
    asm("sqrtsd %0, %0" : "+x"(root));
    return root;
#else
    return std::sqrt(squares);
#endif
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
    // The double estimates below need a centre of moderate size. The angle and the centre only
    // set the bound on the squares, so that a caller turning many points with the same ones
    // tests each point once.
    constexpr int Moderate = 1 << 20;
    const bool moderate = (centre.x > -Moderate) & (centre.x < Moderate) & (centre.y > -Moderate) &
                          (centre.y < Moderate);
    const double bound = ((static_cast<unsigned>(angle) <= 360) & moderate) ? 2147483647.0 : -1.0;
    if (__builtin_expect(!(squares <= bound), 0)) {
        return TurnPointAnywhere(angle, point, centre);
    }
    // Radius, step 7: a sum below 2^31 is exact in double, and a root of at most 46341 truncates
    // as the integer root does (a non-square lies more than 1e-5 below the next whole root, far
    // above the rounding), as the 64-bit-significand root does.
    const auto r = static_cast<int>(Root(squares));
    // For angles 0 to 360 the turned degree is angle + floor(polar) (see TurnedDegree).
    const std::size_t t = static_cast<unsigned>(angle) + PolarDegree(dx, dy);
    const Factors& factors = kFactors[t];
    const DoublePair origin{static_cast<double>(centre.x), static_cast<double>(centre.y)};
    const Point placed = PlaceInDouble(factors.factor, r, origin);
    if (__builtin_expect(factors.nearOne, 0)) {
        // About one point in 120 (three right angles of 360).
        return PlaceNearOne(static_cast<int>(t), r, centre, placed);
    }
    return placed;
}

} // namespace core
