// The turning on this target: the worked examples, the right angles, and every turned point of
// the surface and of far inputs against digests of the step-by-step arithmetic.
#include "SurfaceDigest.h"
#include "Turning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

using core::Point;
using core::TurnPoint;

#include "SurfaceDigests.inc"

constexpr Point Centre = surface_digest::Centre;

// The turning for the digests, which take it as a value. It is called here rather than through
// its address: it is always inline, and an indirect call cannot be inlined.
constexpr auto Turn = [](int angle, Point point, Point centre) {
    return TurnPoint(angle, point, centre);
};

struct TurnCase {
    int angle;
    Point point;
    Point expected;
};

std::ostream& operator<<(std::ostream& os, const TurnCase& c) {
    return os << "(" << c.point.x << ", " << c.point.y << ") at " << c.angle;
}

class WorkedExamples : public testing::TestWithParam<TurnCase> {};

TEST_P(WorkedExamples, LandOnTheirPixel) {
    const TurnCase& c = GetParam();
    const Point turned = TurnPoint(c.angle, c.point, Centre);
    EXPECT_EQ(turned.x, c.expected.x);
    EXPECT_EQ(turned.y, c.expected.y);
}

INSTANTIATE_TEST_SUITE_P(
    TurnPoint, WorkedExamples,
    testing::Values(
        // The four axis neighbours at angle 0: each right angle has its own off-by-one pattern.
        TurnCase{0, {403, 262}, {403, 262}}, TurnCase{0, {303, 162}, {303, 162}},
        TurnCase{0, {303, 362}, {302, 361}}, TurnCase{0, {203, 262}, {203, 261}},
        // 45 degrees computes a little short and truncates to 44; radius sqrt(20000) to 141.
        TurnCase{0, {403, 362}, {404, 359}},
        // Just over half a degree truncates to 0, a radius just over 100 to 100.
        TurnCase{0, {403, 263}, {403, 262}},
        // The other diagonals: 315 and 135 land on the multiple, 225 falls to 224.
        TurnCase{0, {403, 162}, {402, 162}}, TurnCase{0, {203, 362}, {203, 361}},
        TurnCase{0, {203, 162}, {201, 164}},
        // One point through the scroll bar's range.
        TurnCase{30, {403, 262}, {389, 312}}, TurnCase{90, {403, 262}, {302, 361}},
        TurnCase{180, {403, 262}, {203, 261}}, TurnCase{359, {403, 262}, {402, 260}},
        TurnCase{360, {403, 262}, {403, 262}},
        // Turned angle 134.
        TurnCase{90, {403, 362}, {205, 363}},
        // Small radii at a turned angle of 90: a 64-bit significand keeps y below centre.y + r.
        TurnCase{0, {303, 263}, {302, 262}}, TurnCase{0, {303, 272}, {302, 271}},
        TurnCase{90, {304, 262}, {302, 262}}, TurnCase{90, {313, 262}, {302, 271}}));

TEST(TurnPoint, CentreMapsToItselfAtEveryAngle) {
    for (int angle = 0; angle <= 360; ++angle) {
        EXPECT_EQ(TurnPoint(angle, Centre, Centre), Centre) << angle;
    }
}

// For every radius whose results stay on the surface, the four right angles give
// (cx + r, cy), (cx - 1, cy + r - 1), (cx - r, cy - 1) and (cx, cy - r). Reaching them from the
// point on each axis at angle 0 shows that the polar angle is exactly 0, 90, 180 and 270 there,
// the 180 from a negative zero base included; reaching them by turning shows the sin/cos signs.
TEST(TurnPoint, RightAnglesAreExactOnEveryRadius) {
    const int cx = Centre.x;
    const int cy = Centre.y;
    for (int r = 1; r <= cy; ++r) {
        const Point atZero(cx + r, cy);
        const Point atNinety(cx - 1, cy + r - 1);
        const Point atOneEighty(cx - r, cy - 1);
        const Point atTwoSeventy(cx, cy - r);
        SCOPED_TRACE(r);
        EXPECT_EQ(TurnPoint(0, {cx + r, cy}, Centre), atZero);
        EXPECT_EQ(TurnPoint(90, {cx + r, cy}, Centre), atNinety);
        EXPECT_EQ(TurnPoint(180, {cx + r, cy}, Centre), atOneEighty);
        EXPECT_EQ(TurnPoint(270, {cx + r, cy}, Centre), atTwoSeventy);
        EXPECT_EQ(TurnPoint(0, {cx, cy + r}, Centre), atNinety);     // straight below
        EXPECT_EQ(TurnPoint(0, {cx - r, cy}, Centre), atOneEighty);  // straight left
        EXPECT_EQ(TurnPoint(0, {cx, cy - r}, Centre), atTwoSeventy); // straight above
        EXPECT_EQ(TurnPoint(270, {cx, cy + r}, Centre), atZero);
        EXPECT_EQ(TurnPoint(90, {cx, cy - r}, Centre), atZero);
    }
}

TEST(TurnPoint, FullTurnDrawsWhatNoTurnDraws) {
    using namespace surface_digest;
    for (int y = -Margin; y < Height + Margin; ++y) {
        for (int x = -Margin; x < Width + Margin; ++x) {
            ASSERT_EQ(TurnPoint(360, {x, y}, Centre), TurnPoint(0, {x, y}, Centre))
                << x << ", " << y;
        }
    }
}

// At the turned degrees 90, 180 and 270 one coordinate is worked out in integers, from how the
// 64-bit-significand product and sum round. Against the general exact way: every radius about a
// few centres, and the small radii, where the sum can round back onto a whole number, about
// centres that put it at each power of two, one either side, and either sign.
TEST(TurnPoint, RightAnglesMatchTheExactWayAtEveryRadius) {
    using core::turning_detail::TurnPointAnywhere;
    // A point at each polar right angle, and the angle that turns it to 90, 180 or 270 beyond a
    // full turn (the tables' second copy).
    struct Way {
        int angle;
        int dx;
        int dy;
    };
    constexpr Way ways[] = {{90, 1, 0},  {180, 1, 0},  {270, 1, 0},
                            {360, 0, 1}, {360, -1, 0}, {360, 0, -1}};
    const auto check = [&](int r, int c) {
        for (const Way& way : ways) {
            const Point centre(c, c);
            const Point point(c + way.dx * r, c + way.dy * r);
            const Point turned = TurnPoint(way.angle, point, centre);
            const Point exact = TurnPointAnywhere(way.angle, point, centre);
            if (turned != exact) {
                ADD_FAILURE() << "r " << r << " about (" << c << ", " << c << ") at " << way.angle
                              << ": (" << turned.x << ", " << turned.y << ") against (" << exact.x
                              << ", " << exact.y << ")";
            }
        }
    };
    for (const int c : {303, -262, (1 << 20) - 1}) {
        for (int r = 0; r <= 46341; ++r) {
            check(r, c);
        }
    }
    for (int r = 0; r <= 100; ++r) {
        for (int bits = 0; bits <= 20; ++bits) {
            for (const int side : {-1, 0, 1}) {
                for (const int sign : {-1, 1}) {
                    // The whole number the sum lies by, origin + r or origin - r.
                    const int whole = sign * ((1 << bits) + side);
                    for (const int c : {whole - r, whole + r}) {
                        if (c > -(1 << 20) && c < (1 << 20)) {
                            check(r, c);
                        }
                    }
                }
            }
        }
    }
}

// The turning truncates factor * r + origin in double alone, except for the coordinate whose
// factor lies a hair from +-1 (the sine at 90 and 270, the cosine at 180). That is sound while
// each multiple factor * r of every other factor, for every radius 1 to 46341, stays more than
// 2^-30 from a whole number: checked exactly here, from each double's significand.
TEST(TurnPoint, MultiplesOfTheFactorsStayClearOfWholeNumbers) {
    using core::turning_detail::kFactors;
    for (std::size_t t = 0; t < 360; ++t) {
        for (int lane = 0; lane < 2; ++lane) {
            const double factor = std::fabs(kFactors[t].factor[lane]);
            if (factor == 0 || factor == 1) {
                continue; // the product and the sum are exact
            }
            if (factor > 1 - 0x1p-20) {
                // Found exactly instead: the turned degree must say so.
                EXPECT_TRUE(kFactors[t].nearOne) << "t " << t;
                EXPECT_TRUE(kFactors[t + 360].nearOne) << "t " << t + 360;
                continue;
            }
            if (factor < 0x1p-17) {
                // The multiples stay below 1/2, so the closest whole number is 0.
                EXPECT_GT(factor, 0x1p-30) << "t " << t << ", lane " << lane;
                continue;
            }
            int exponent = 0;
            const double fraction = std::frexp(factor, &exponent);
            const auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
            const int bits = 53 - exponent; // factor = significand * 2^-bits
            ASSERT_LE(bits, 63) << "t " << t;
            const std::uint64_t one = std::uint64_t{1} << bits;
            std::uint64_t closest = one;
            for (std::uint64_t r = 1; r <= 46341; ++r) {
                // The low bits of the product, which wraps beyond 64 bits without touching them.
                const std::uint64_t within = (significand * r) & (one - 1);
                closest = std::min({closest, within, one - within});
            }
            EXPECT_GT(closest, one >> 30) << "t " << t << ", lane " << lane;
        }
    }
}

// Every point of the surface and its margin at every scroll bar angle, against the digests of
// the step-by-step arithmetic. In blocks of angles, so that the blocks run in parallel.
class WholeSurface : public testing::TestWithParam<int> {};

TEST_P(WholeSurface, MatchesTheStepsDigestAtEveryAngle) {
    constexpr int BlockSize = 19; // 19 blocks of 19 angles cover 0..360
    for (int angle = GetParam() * BlockSize; angle < (GetParam() + 1) * BlockSize; ++angle) {
        EXPECT_EQ(surface_digest::SurfaceDigest(angle, Turn),
                  kSurfaceDigests[static_cast<std::size_t>(angle)])
            << "angle " << angle;
    }
}

INSTANTIATE_TEST_SUITE_P(TurnPoint, WholeSurface, testing::Range(0, 19));

// 32-bit extremes, far points, and angles far beyond a full turn either way.
TEST(TurnPoint, FarInputsMatchTheStepsDigest) {
    EXPECT_EQ(surface_digest::WideDigest(Turn), kWideDigest);
}

// A few far and out-of-range inputs spelled out, as the steps give them on the reference host.
TEST(TurnPoint, FarPointsAndAnglesBeyondAFullTurn) {
    struct FarCase {
        int angle;
        Point point;
        Point centre;
        Point expected;
    };
    const FarCase cases[] = {
        // Results beyond 32 bits saturate instead of wrapping.
        {180, {INT_MAX, 0}, {INT_MIN, 0}, {INT_MIN, -371}},
        {180, {INT_MIN, 0}, {INT_MAX, 0}, {INT_MAX, 0}},
        {0, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {INT_MAX, 2071872079}},
        {90, {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MAX, INT_MIN}},
        // Sums of squares beyond 32 bits: the radius of the exact squares.
        {45, {1000000000, 0}, {-1000000000, 0}, {414213531, 1414213592}},
        {0, {40000, 40000}, {0, 0}, {40691, 39295}},
        // Negative angles turn back; the remainder keeps the sign of the sum.
        {-1, {303, 162}, {303, 262}, {301, 162}},
        {-450, {403, 362}, {303, 262}, {402, 162}},
        {INT_MIN, {403, 263}, {303, 262}, {242, 182}},
        {INT_MAX, {203, 162}, {303, 262}, {442, 239}},
    };
    for (const FarCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.point.x << ", " << c.point.y << ") about ("
                                        << c.centre.x << ", " << c.centre.y << ") at " << c.angle);
        EXPECT_EQ(TurnPoint(c.angle, c.point, c.centre), c.expected);
    }
}

} // namespace
