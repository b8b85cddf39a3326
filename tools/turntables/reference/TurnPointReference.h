// The turning arithmetic written out step by step in the host's extended precision, with nothing
// precomputed: the yardstick the program's turning is held to, and what the table generator runs.
//
// It needs a long double with a 64-bit significand and the math library it was measured with
// (x86-64 with glibc); elsewhere QUORVEL_HAS_REFERENCE_STEPS is 0 and nothing is declared.
#pragma once

#include "Geometry.h"

#include <cfloat>

#if defined(__x86_64__) && defined(__GLIBC__) && LDBL_MANT_DIG == 64
#define QUORVEL_HAS_REFERENCE_STEPS 1
#else
#define QUORVEL_HAS_REFERENCE_STEPS 0
#endif

#if QUORVEL_HAS_REFERENCE_STEPS

#include <cmath>
#include <cstdint>
#include <limits>

namespace reference {

using Extended = long double;

constexpr double RadiansPerDegree = 0.017453293;
constexpr Extended DegreesPerRadian = 57.295777937149161736L;

// 4. The quadrant offset, from the signs of the offsets.
inline int Quadrant(std::int64_t dx, std::int64_t dy) {
    int q = 0;
    if (dx <= 0 && dy > 0) {
        q = 90;
    }
    if (dx < 0 && dy <= 0) {
        q = 180;
    }
    if (dx >= 0 && dy < 0) {
        q = 270;
    }
    return q;
}

// 2. The slope, 0 on the vertical.
inline double Slope(std::int64_t dx, std::int64_t dy) {
    return dx == 0 ? 0.0 : static_cast<double>(dy) / static_cast<double>(dx);
}

// 3. and 5. The base angle and the polar angle, each held as a double.
inline double Polar(double slope, int quadrant) {
    const double base = static_cast<double>(atanl(slope) * DegreesPerRadian);
    if (base >= 0) { // a negative zero counts as >= 0
        return static_cast<double>(static_cast<Extended>(quadrant) + base);
    }
    return static_cast<double>((90.0L + base) + quadrant);
}

// The factors of step 8 for a whole-degree angle.
inline Extended Cos(int t) {
    return cosl(t * RadiansPerDegree);
}
inline Extended Sin(int t) {
    return sinl(t * RadiansPerDegree);
}

// Truncation toward zero into 32 bits; values beyond saturate.
inline int TruncToInt(Extended value) {
    if (!(value > -2147483649.0L)) {
        return std::numeric_limits<int>::min();
    }
    if (value >= 2147483648.0L) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(static_cast<std::int64_t>(value));
}

// 7. floor(sqrt(dx*dx + dy*dy)): beyond 32 bits the exact squares are summed in extended
// precision, so far points get a sound radius instead of an overflowed one.
inline std::int64_t Radius(std::int64_t dx, std::int64_t dy) {
    const auto ax = static_cast<std::uint64_t>(dx < 0 ? -dx : dx);
    const auto ay = static_cast<std::uint64_t>(dy < 0 ? -dy : dy);
    const Extended sum = static_cast<Extended>(ax * ax) + static_cast<Extended>(ay * ay);
    return static_cast<std::int64_t>(sqrtl(sum));
}

} // namespace reference

inline core::Point TurnPointReference(int angle, core::Point point, core::Point centre) {
    using namespace reference;
    // 1. Offsets in 64 bits: the difference of two 32-bit coordinates always fits.
    const std::int64_t dx = static_cast<std::int64_t>(point.x) - centre.x;
    const std::int64_t dy = static_cast<std::int64_t>(point.y) - centre.y;
    const double polar = Polar(Slope(dx, dy), Quadrant(dx, dy));
    // 6. The sum lies within (-2^31 - 1, 2^31 + 360): it truncates into 64 bits.
    const auto turned = static_cast<std::int64_t>(static_cast<Extended>(angle) + polar);
    const int t = static_cast<int>(turned % 360);
    const Extended r = static_cast<Extended>(Radius(dx, dy));
    // 8. Back to the grid.
    return core::Point(TruncToInt(Cos(t) * r + static_cast<Extended>(centre.x)),
                       TruncToInt(Sin(t) * r + static_cast<Extended>(centre.y)));
}

#endif
