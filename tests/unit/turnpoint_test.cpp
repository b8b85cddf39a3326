#include "TurnPointReference.h"
#include "uMain.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <random>

using ui::TPoint;

namespace {

// The centre of a 607 x 524 surface.
constexpr TPoint Centre(303, 262);
constexpr int SurfaceWidth = 607;
constexpr int SurfaceHeight = 524;

struct TurnCase {
    int angle;
    TPoint point;
    TPoint expected;
};

std::ostream& operator<<(std::ostream& os, const TurnCase& c) {
    return os << "(" << c.point.x << ", " << c.point.y << ") at " << c.angle;
}

class WorkedExamples : public testing::TestWithParam<TurnCase> {};

TEST_P(WorkedExamples, LandOnTheirPixel) {
    const TurnCase& c = GetParam();
    const TPoint turned = TurnPoint(c.angle, c.point, Centre);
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
        // Small radii at a turned angle of 90: extended precision keeps y below centre.y + r.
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
        const TPoint atZero(cx + r, cy);
        const TPoint atNinety(cx - 1, cy + r - 1);
        const TPoint atOneEighty(cx - r, cy - 1);
        const TPoint atTwoSeventy(cx, cy - r);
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
    for (int y = -40; y < SurfaceHeight + 40; ++y) {
        for (int x = -40; x < SurfaceWidth + 40; ++x) {
            ASSERT_EQ(TurnPoint(360, {x, y}, Centre), TurnPoint(0, {x, y}, Centre))
                << x << ", " << y;
        }
    }
}

// The whole surface at every scroll bar angle, against the plain step-by-step arithmetic. Split
// into blocks of angles so the blocks run in parallel.
class WholeSurface : public testing::TestWithParam<int> {};

TEST_P(WholeSurface, MatchesTheStepsBitForBit) {
    constexpr int BlockSize = 19; // 19 blocks of 19 angles cover 0..360
    const int first = GetParam() * BlockSize;
    for (int y = 0; y < SurfaceHeight; ++y) {
        for (int x = 0; x < SurfaceWidth; ++x) {
            for (int angle = first; angle < first + BlockSize; ++angle) {
                const TPoint expected = TurnPointReference(angle, {x, y}, Centre);
                const TPoint turned = TurnPoint(angle, {x, y}, Centre);
                ASSERT_TRUE(turned == expected)
                    << "(" << x << ", " << y << ") at " << angle << ": got (" << turned.x << ", "
                    << turned.y << "), steps give (" << expected.x << ", " << expected.y << ")";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TurnPoint, WholeSurface, testing::Range(0, 19));

// Offsets up to 32767 on each axis (the sum of squares still fits in 32 bits), other centres, and
// angles beyond the scroll bar's range, negative ones included.
TEST(TurnPoint, MatchesTheStepsForWideOffsetsCentresAndAngles) {
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> offset(-32767, 32767);
    std::uniform_int_distribution<int> centreCoordinate(-1000000, 1000000);
    std::uniform_int_distribution<int> wideAngle(-100000, 100000);
    std::uniform_int_distribution<int> scrollAngle(0, 360);
    for (int i = 0; i < 400000; ++i) {
        const TPoint centre =
            i % 2 ? Centre : TPoint(centreCoordinate(random), centreCoordinate(random));
        int dx = offset(random);
        int dy = offset(random);
        if (i % 3 == 0) { // keep small offsets well represented
            dx /= 256;
            dy /= 256;
        }
        const TPoint point(centre.x + dx, centre.y + dy);
        const int angle = i % 4 == 0 ? wideAngle(random) : scrollAngle(random);
        ASSERT_EQ(TurnPoint(angle, point, centre), TurnPointReference(angle, point, centre))
            << "(" << point.x << ", " << point.y << ") about (" << centre.x << ", " << centre.y
            << ") at " << angle;
    }
}

// Beyond 32767 pixels the sum of squares no longer fits in 32 bits. The turn must stay defined
// (the sanitizer build checks that) and land where a turn by the whole-degree angle puts it.
TEST(TurnPoint, FarPointsLandOnTheirCircleAtTheirWholeDegree) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> offset(-20000000, 20000000);
    constexpr double Pi = 3.14159265358979323846;
    int checked = 0;
    for (int i = 0; i < 100000; ++i) {
        const std::int64_t dx = offset(random);
        const std::int64_t dy = offset(random);
        if (dx * dx + dy * dy <= INT_MAX) {
            continue;
        }
        const int angle = i % 361;
        const double degrees =
            std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * 180 / Pi;
        const double polar = degrees < 0 ? degrees + 360 : degrees;
        if (std::abs(polar - std::round(polar)) < 1e-3) {
            continue; // too near a whole degree for this independent estimate to tell
        }
        const double t = std::fmod(std::floor(polar) + angle, 360.0) * Pi / 180;
        const double r = std::floor(std::hypot(static_cast<double>(dx), static_cast<double>(dy)));
        const TPoint turned = TurnPoint(
            angle, {Centre.x + static_cast<int>(dx), Centre.y + static_cast<int>(dy)}, Centre);
        // The factor 0.017453293 is 2.7e-8 relative off pi/180, so allow r * 1e-5 plus a pixel.
        const double slack = r * 1e-5 + 2;
        ASSERT_NEAR(turned.x, Centre.x + r * std::cos(t), slack)
            << dx << ", " << dy << " at " << angle;
        ASSERT_NEAR(turned.y, Centre.y + r * std::sin(t), slack)
            << dx << ", " << dy << " at " << angle;
        ++checked;
    }
    EXPECT_GT(checked, 90000);
}

TEST(TurnPoint, ExtremeCoordinatesAndAnglesStayDefined) {
    const int values[] = {INT_MIN, INT_MIN + 1, -46341, -1, 0, 1, 46341, INT_MAX - 1, INT_MAX};
    const int angles[] = {INT_MIN, -361, -1, 0, 90, 360, 513, INT_MAX - 360, INT_MAX};
    for (const int px : values) {
        for (const int py : values) {
            for (const int cx : values) {
                for (const int angle : angles) {
                    const TPoint turned = TurnPoint(angle, {px, py}, {cx, cx});
                    // At angle 0 and on the x axis the turn keeps the point exactly.
                    if (angle == 0 && py == cx && px >= cx) {
                        EXPECT_EQ(turned, TPoint(px, py)) << px << " about " << cx;
                    }
                }
            }
        }
    }
    // Results that cannot be represented saturate instead of wrapping.
    EXPECT_EQ(TurnPoint(180, {INT_MAX, 0}, {INT_MIN, 0}).x, INT_MIN);
    EXPECT_EQ(TurnPoint(180, {INT_MIN, 0}, {INT_MAX, 0}).x, INT_MAX);
}

} // namespace
