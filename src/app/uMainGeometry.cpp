// Turning a point through its polar form, whole degrees and whole pixels.
//
// The arithmetic: dx and dy as doubles, slope dy/dx (0 when dx is 0), base = atan(slope) in degrees
// with the factor 57.295777937149161736, a quadrant offset, the polar angle as a double, the turned
// angle truncated to whole degrees, the radius truncated to whole pixels, and the result
// cos/sin(t * 0.017453293) * r + centre truncated, all non-double values in extended precision.
//
// TurnPointBySteps does exactly that. TurnPoint gives bit-identical results faster: sin and cos
// depend only on the whole-degree angle and come from a table, and the polar angle is needed only
// as a whole degree, which is found by looking the slope up among the slopes where that whole
// degree changes. Those slopes are found once, with the step-by-step arithmetic itself.
#include "uMain.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>
#include <limits>
#include <vector>

using ui::TPoint;

static_assert(std::numeric_limits<long double>::digits >= 64,
              "TurnPoint needs a long double with a 64-bit significand (x86-64 GCC or Clang): "
              "with fewer bits it would draw different pixels");

namespace {

using Extended = long double;

// Radians per whole degree, slightly more than pi/180.
constexpr double RadiansPerDegree = 0.017453293;
// Its reciprocal, slightly less than 180/pi.
constexpr Extended DegreesPerRadian = 57.295777937149161736L;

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

// The polar angle in degrees for a slope and quadrant offset, as a double.
[[gnu::noinline]] double PolarFromSlope(double slope, int quadrant) {
    const double base = static_cast<double>(atanl(slope) * DegreesPerRadian);
    if (base >= 0) { // a negative zero counts as >= 0
        return static_cast<double>(static_cast<Extended>(quadrant) + base);
    }
    return static_cast<double>((90.0L + base) + quadrant);
}

double Slope(std::int64_t dx, std::int64_t dy) {
    return dx == 0 ? 0.0 : static_cast<double>(dy) / static_cast<double>(dx);
}

// Truncation toward zero into the 32-bit range; values beyond it saturate. Only far points whose
// results cannot be represented reach the saturation.
int TruncToInt(Extended value) {
    constexpr Extended Low = -2147483649.0L; // exclusive: everything above truncates into range
    constexpr Extended High = 2147483648.0L;
    if (!(value > Low)) {
        return std::numeric_limits<int>::min();
    }
    if (value >= High) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(static_cast<std::int64_t>(value));
}

// floor(sqrt(dx*dx + dy*dy)), the root taken in extended precision. Where the sum fits in 32 bits
// this is the integer sum's root; beyond, the exact squares (each below 2^64) are summed in
// extended precision, so far points get a sound radius instead of an overflowed one.
std::int64_t Radius(std::int64_t dx, std::int64_t dy) {
    const auto ax = static_cast<std::uint64_t>(dx < 0 ? -dx : dx);
    const auto ay = static_cast<std::uint64_t>(dy < 0 ? -dy : dy);
    const Extended sum = static_cast<Extended>(ax * ax) + static_cast<Extended>(ay * ay);
    return static_cast<std::int64_t>(sqrtl(sum));
}

TPoint Place(Extended cosine, Extended sine, std::int64_t r, TPoint centre) {
    const Extended radius = static_cast<Extended>(r);
    return TPoint(TruncToInt(cosine * radius + static_cast<Extended>(centre.x)),
                  TruncToInt(sine * radius + static_cast<Extended>(centre.y)));
}

Extended CosOfDegrees(int t) {
    return cosl(t * RadiansPerDegree);
}
Extended SinOfDegrees(int t) {
    return sinl(t * RadiansPerDegree);
}

// The whole-degree polar angle of offsets off both axes, by the sign pattern of (dx, dy).
// Within one pattern the polar angle is a monotone function of a = |slope|, so its whole degree
// changes at fewer than a hundred values of a. A positive double's bit pattern orders like the
// double, so those change points are kept and compared as bit patterns.
class PolarDegreeTable {
public:
    // The patterns, numbered 2 * (dx < 0) + (pointing up): dx > 0 with dy >= 0 or dy < 0, then
    // dx < 0 with dy > 0 or dy <= 0. dy = 0 counts as down to the right and up to the left,
    // because the quadrant offset is 0 there and 180 here.
    static constexpr int PatternCount = 4;

    static int PatternOf(std::int64_t dx, std::int64_t dy) {
        // Written without branches: the signs of neighbouring points are as good as random.
        const int left = dx < 0;
        const int up = (dy < 0) | (left & (dy == 0));
        return 2 * left + up;
    }

    PolarDegreeTable() {
        for (int pattern = 0; pattern < PatternCount; ++pattern) {
            Build(pattern);
        }
    }

    // For a in [2^-32, 2^32], which holds for every |slope| of 32-bit offsets off both axes.
    int Degree(int pattern, double a) const {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(a);
        const auto cell = static_cast<std::size_t>((bits >> CellShift) - FirstCell);
        const Cells& cells = cells_[static_cast<std::size_t>(pattern)];
        // Both loads depend on the cell alone, so they overlap.
        const std::uint64_t change = cells.change[cell];
        const std::uint32_t degrees = cells.degrees[cell];
        if (degrees == Unresolved) {
            return static_cast<int>(Polar(pattern, a));
        }
        return static_cast<int>(bits >= change ? degrees >> 16 : degrees & 0xFFFF);
    }

    // The polar angle by the steps, for a = |slope| in the given pattern.
    [[gnu::cold, gnu::noinline]] static double Polar(int pattern, double a) {
        static constexpr int Quadrants[PatternCount] = {0, 270, 90, 180};
        const bool negativeSlope = pattern == 1 || pattern == 2;
        return PolarFromSlope(negativeSlope ? -a : a, Quadrants[pattern]);
    }

private:
    // |slope| of 32-bit offsets is 0 or lies in [2^-32, 2^32]. Cells of 1/64 octave each are far
    // narrower than the gap between neighbouring change points (about tan of one degree apart,
    // relatively at least 3.5 %), so a cell holds at most one; any that held more would be
    // answered by the steps themselves.
    static constexpr int CellShift = 52 - 6;
    static constexpr std::uint64_t FirstCell = std::bit_cast<std::uint64_t>(0x1p-32) >> CellShift;
    static constexpr std::uint64_t LastCell = std::bit_cast<std::uint64_t>(0x1p32) >> CellShift;
    static constexpr std::size_t CellCount = LastCell - FirstCell + 1;
    static constexpr std::uint32_t Unresolved = 0xFFFFFFFF;

    // Per cell: the one change point inside it (or a sentinel above every double), and the whole
    // degree below it in the low half and from it on in the high half.
    struct Cells {
        std::array<std::uint64_t, CellCount> change{};
        std::array<std::uint32_t, CellCount> degrees{};
    };

    static int DegreeAt(int pattern, std::uint64_t bits) {
        return static_cast<int>(std::floor(Polar(pattern, std::bit_cast<double>(bits))));
    }

    // Collects the bit patterns in (lo, hi] at which the whole degree differs from the one just
    // below, by bisection: a monotone function is constant where its ends agree.
    static void FindChanges(int pattern, std::uint64_t lo, int degreeLo, std::uint64_t hi,
                            int degreeHi, std::vector<std::uint64_t>& changes) {
        if (degreeLo == degreeHi) {
            return;
        }
        if (hi - lo == 1) {
            changes.push_back(hi);
            return;
        }
        const std::uint64_t mid = lo + (hi - lo) / 2;
        const int degreeMid = DegreeAt(pattern, mid);
        FindChanges(pattern, lo, degreeLo, mid, degreeMid, changes);
        FindChanges(pattern, mid, degreeMid, hi, degreeHi, changes);
    }

    void Build(int pattern) {
        Cells& cells = cells_[static_cast<std::size_t>(pattern)];
        const std::uint64_t lo = std::bit_cast<std::uint64_t>(0x1p-32);
        const std::uint64_t hi = std::bit_cast<std::uint64_t>(0x1p32);
        std::vector<std::uint64_t> changes;
        FindChanges(pattern, lo, DegreeAt(pattern, lo), hi, DegreeAt(pattern, hi), changes);

        for (std::size_t cell = 0; cell < CellCount; ++cell) {
            const std::uint64_t cellLo = (cell + FirstCell) << CellShift;
            const std::uint64_t cellHi = ((cell + FirstCell + 1) << CellShift) - 1;
            const auto first = std::upper_bound(changes.begin(), changes.end(), cellLo);
            const auto last = std::upper_bound(changes.begin(), changes.end(), cellHi);
            const std::size_t index = cell;
            const auto below = static_cast<std::uint32_t>(DegreeAt(pattern, cellLo));
            if (last - first > 1) {
                cells.change[index] = 0;
                cells.degrees[index] = Unresolved;
            } else if (last == first) {
                cells.change[index] = std::numeric_limits<std::uint64_t>::max();
                cells.degrees[index] = below | below << 16;
            } else {
                cells.change[index] = *first;
                const auto above = static_cast<std::uint32_t>(DegreeAt(pattern, *first));
                cells.degrees[index] = below | above << 16;
            }
        }
    }

    std::array<Cells, PatternCount> cells_;
};

struct TurnTables {
    PolarDegreeTable polar;
    std::array<Extended, 360> cosine{};
    std::array<Extended, 360> sine{};
    // Rounded to double and repeated once more, so that angle + degree (at most 720) indexes them
    // without a remainder.
    struct alignas(16) CosineSine {
        double cosine;
        double sine;
    };
    std::array<CosineSine, 721> asDouble{};

    TurnTables() {
        for (std::size_t t = 0; t < 360; ++t) {
            cosine[t] = CosOfDegrees(static_cast<int>(t));
            sine[t] = SinOfDegrees(static_cast<int>(t));
        }
        for (std::size_t t = 0; t <= 720; ++t) {
            asDouble[t] = {static_cast<double>(cosine[t % 360]),
                           static_cast<double>(sine[t % 360])};
        }
    }
};

[[gnu::cold, gnu::noinline]] const TurnTables& BuildTables() {
    static const TurnTables tables;
    return tables;
}

// Built while the program starts, so the turning itself needs no initialisation check. A turn
// asked for even earlier, from another static initialiser, finds it still empty and builds.
const TurnTables* const preparedTables = &BuildTables();

const TurnTables& Tables() {
    const TurnTables* tables = preparedTables;
    return tables != nullptr ? *tables : BuildTables();
}

[[gnu::cold, gnu::noinline]] int PlaceExtended(const std::array<Extended, 360>& factors,
                                               std::size_t t, int r, int origin) {
    return TruncToInt(factors[t % 360] * static_cast<Extended>(r) + static_cast<Extended>(origin));
}

// trunc(factor * r + origin) in extended precision for both coordinates, answered in double where
// that is provably the same. For r <= 46341 and |v| < 2^21 the double estimate differs from the
// extended value by less than (r + |v| + 1) * 2^-50 < 2^-28 (the factor rounded to double, one
// product and one sum rounded, against two extended roundings), so when it lies farther than that
// from every integer both truncate alike. Only values within 2^-28 of an integer, such as the exact
// ones at a turned angle of 0, take the extended way. x and y share one pair of SSE2 lanes.
inline TPoint PlaceNear(const TurnTables& tables, std::size_t t, int r, TPoint centre) {
    const __m128d factors = _mm_load_pd(&tables.asDouble[t].cosine);
    const __m128d origin = _mm_cvtepi32_pd(_mm_setr_epi32(centre.x, centre.y, 0, 0));
    alignas(16) static constexpr double SignBit[2] = {-0.0, -0.0};
    alignas(16) static constexpr double Limit[2] = {0x1p21, 0x1p21};
    alignas(16) static constexpr double Margin[2] = {0x1p-28, 0x1p-28};
    alignas(16) static constexpr double OneLessMargin[2] = {1 - 0x1p-28, 1 - 0x1p-28};
    const __m128d estimate = _mm_add_pd(_mm_mul_pd(factors, _mm_set1_pd(r)), origin);
    const __m128i whole = _mm_cvttpd_epi32(estimate);
    const __m128d signBit = _mm_load_pd(SignBit);
    const __m128d fraction = _mm_andnot_pd(signBit, _mm_sub_pd(estimate, _mm_cvtepi32_pd(whole)));
    const __m128d small = _mm_cmplt_pd(_mm_andnot_pd(signBit, estimate), _mm_load_pd(Limit));
    const __m128d clear = _mm_and_pd(_mm_cmpgt_pd(fraction, _mm_load_pd(Margin)),
                                     _mm_cmplt_pd(fraction, _mm_load_pd(OneLessMargin)));
    const int safe = _mm_movemask_pd(_mm_and_pd(small, clear));
    const int x = _mm_cvtsi128_si32(whole);
    const int y = _mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 1));
    if (safe == 3) {
        return TPoint(x, y);
    }
    return TPoint(safe & 1 ? x : PlaceExtended(tables.cosine, t, r, centre.x),
                  safe & 2 ? y : PlaceExtended(tables.sine, t, r, centre.y));
}

[[gnu::noinline]] TPoint TurnPointBySteps(int angle, TPoint point, TPoint centre) {
    // 64-bit offsets: the difference of two 32-bit coordinates always fits.
    const std::int64_t dx = static_cast<std::int64_t>(point.x) - centre.x;
    const std::int64_t dy = static_cast<std::int64_t>(point.y) - centre.y;
    const double polar = PolarFromSlope(Slope(dx, dy), Quadrant(dx, dy));
    // The sum lies within (-2^31 - 1, 2^31 + 360): it truncates into 64 bits without overflow.
    const auto turned = static_cast<std::int64_t>(static_cast<Extended>(angle) + polar);
    const int t = static_cast<int>(turned % 360);
    return Place(CosOfDegrees(t), SinOfDegrees(t), Radius(dx, dy), centre);
}

} // namespace

TPoint TurnPoint(int angle, TPoint point, TPoint centre) {
    // Within the scroll bar's range, truncating angle + polar in extended precision gives exactly
    // angle + floor(polar): the sum stays below 2^10, so its rounding step (2^-54) is finer than
    // the gap between any polar angle of at least 0.5 and the next whole degree (at least 2^-53).
    if (static_cast<unsigned>(angle) > 360) {
        return TurnPointBySteps(angle, point, centre);
    }
    const TurnTables& tables = Tables();
    const std::int64_t dx = static_cast<std::int64_t>(point.x) - centre.x;
    const std::int64_t dy = static_cast<std::int64_t>(point.y) - centre.y;
    const auto x = static_cast<double>(dx);
    const auto y = static_cast<double>(dy);

    // Exact while it fits in 32 bits, and then the double root truncates as the extended one
    // does: a non-square lies more than 1e-5 below the next integer root, far above the error.
    const double squares = x * x + y * y;
    if (!(squares <= 2147483647.0)) {
        return TurnPointBySteps(angle, point, centre);
    }
    // The bare square-root instruction: the argument is never negative, so no errno to set.
    const auto r =
        static_cast<int>(_mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(squares))));

    // On both axes the base angle is zero (or a negative zero, which counts as positive), so the
    // polar angle is the quadrant offset itself. Off them, |slope| lies in [2^-32, 2^32].
    const bool onAxis = dx == 0 || dy == 0;
    const double a = onAxis ? 1.0 : std::fabs(y / x);
    const int fromSlope = tables.polar.Degree(PolarDegreeTable::PatternOf(dx, dy), a);
    const auto t = static_cast<std::size_t>(angle + (onAxis ? Quadrant(dx, dy) : fromSlope));
    return PlaceNear(tables, t, r, centre);
}
