// The turning against the step-by-step arithmetic itself, on the host that has its extended
// precision (x86-64 with glibc): every point bit for bit, and the committed tables and digests
// regenerated and compared, so that none of them can drift from the steps.
#include "SurfaceDigest.h"
#include "TurnPointReference.h"
#include "TurnTableGenerator.h"
#include "Turning.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using core::Point;

#include "SurfaceDigests.inc"

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(TurnTables, RegenerateBitForBit) {
    EXPECT_EQ(GenerateTurnTables(), ReadFile(TURN_TABLES_PATH));
}

// A negative turned angle reads the tables mirrored: cos(-x) = cos(x), sin(-x) = -sin(x).
TEST(TurnTables, MirrorForNegativeAngles) {
    for (int t = 1; t < 360; ++t) {
        EXPECT_EQ(reference::Cos(-t), reference::Cos(t)) << t;
        EXPECT_EQ(reference::Sin(-t), -reference::Sin(t)) << t;
    }
}

// Every point of the surface and its margin at every angle, compared point by point, and the
// steps' digest compared with the committed one that other targets are held to.
class WholeSurfaceSteps : public testing::TestWithParam<int> {};

TEST_P(WholeSurfaceSteps, MatchBitForBit) {
    using namespace surface_digest;
    constexpr int BlockSize = 19;
    for (int angle = GetParam() * BlockSize; angle < (GetParam() + 1) * BlockSize; ++angle) {
        for (int y = -Margin; y < Height + Margin; ++y) {
            for (int x = -Margin; x < Width + Margin; ++x) {
                const Point expected = TurnPointReference(angle, {x, y}, Centre);
                const Point turned = core::TurnPoint(angle, {x, y}, Centre);
                ASSERT_TRUE(turned == expected)
                    << "(" << x << ", " << y << ") at " << angle << ": got (" << turned.x << ", "
                    << turned.y << "), steps give (" << expected.x << ", " << expected.y << ")";
            }
        }
        EXPECT_EQ(SurfaceDigest(angle, TurnPointReference),
                  kSurfaceDigests[static_cast<std::size_t>(angle)])
            << "angle " << angle;
    }
}

INSTANTIATE_TEST_SUITE_P(TurnPoint, WholeSurfaceSteps, testing::Range(0, 19));

TEST(TurnPoint, FarInputsMatchTheStepsBitForBit) {
    surface_digest::ForEachWideCase([](int angle, Point point, Point centre) {
        const Point expected = TurnPointReference(angle, point, centre);
        const Point turned = core::TurnPoint(angle, point, centre);
        ASSERT_TRUE(turned == expected)
            << "(" << point.x << ", " << point.y << ") about (" << centre.x << ", " << centre.y
            << ") at " << angle << ": got (" << turned.x << ", " << turned.y << "), steps give ("
            << expected.x << ", " << expected.y << ")";
    });
    EXPECT_EQ(surface_digest::WideDigest(TurnPointReference), kWideDigest);
}

} // namespace
