// The raster on a plain pixel buffer: FillRect and DrawLine, their rules, and clipping against an
// independent step-by-step statement of the line.
#include "Raster.h"

#include "PictureText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using core::Point;

constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kBlack = 0xFF000000;

// A white surface with a pen position, painting black. Its rows are padded so that a stride
// unequal to the width is exercised everywhere, and the padding must stay untouched.
class Surface {
public:
    Surface(int width, int height)
        : width_(width), height_(height), stride_(width + 3),
          pixels_(static_cast<std::size_t>(stride_ * std::max(height, 1)), kPadding) {
        Clear();
    }

    int Width() const { return width_; }
    int Height() const { return height_; }
    core::PixelBuffer Buffer() {
        return core::PixelBuffer{pixels_.data(), width_, height_, stride_};
    }

    void Clear() { Fill(0, 0, width_, height_, kWhite); }
    void Fill(int left, int top, int right, int bottom, std::uint32_t pixel = kBlack) {
        core::FillRect(Buffer(), left, top, right, bottom, pixel);
    }
    void MoveTo(Point p) { pen_ = p; }
    void LineTo(Point p) {
        core::DrawLine(Buffer(), pen_, p, kBlack);
        pen_ = p;
    }
    void Line(Point from, Point to) {
        MoveTo(from);
        LineTo(to);
    }
    void LinePixelByPixel(Point from, Point to) {
        core::DrawLinePixelByPixel(Buffer(), from, to, kBlack);
    }
    bool SamePixels(const Surface& other) const { return pixels_ == other.pixels_; }

    std::uint32_t Pixel(int x, int y) const {
        return pixels_[static_cast<std::size_t>(y * stride_ + x)];
    }
    bool PaddingIntact() const {
        for (int y = 0; y < height_; ++y) {
            for (int x = width_; x < stride_; ++x) {
                if (Pixel(x, y) != kPadding) {
                    return false;
                }
            }
        }
        return true;
    }

private:
    static constexpr std::uint32_t kPadding = 0x12345678;
    int width_;
    int height_;
    std::ptrdiff_t stride_;
    std::vector<std::uint32_t> pixels_;
    Point pen_;
};

// The pixels of a region as text (see PictureText.h).
std::string Picture(const Surface& surface, int left, int top, int width, int height) {
    return picture_text::Of([&](int x, int y) { return surface.Pixel(x, y); }, left, top, width,
                            height);
}

std::string Picture(const Surface& surface) {
    EXPECT_TRUE(surface.PaddingIntact());
    return Picture(surface, 0, 0, surface.Width(), surface.Height());
}

using picture_text::Rows;

int CountBlack(const Surface& surface) {
    int count = 0;
    for (int y = 0; y < surface.Height(); ++y) {
        for (int x = 0; x < surface.Width(); ++x) {
            count += surface.Pixel(x, y) == kBlack ? 1 : 0;
        }
    }
    return count;
}

// ---------------------------------------------------------------------------------------------
// An independent statement of the line rule, one step at a time.

// i * delta / den rounded to the nearest integer, an exact half going down; 0 <= i < den, and
// |delta| <= den < 2^32. The product's magnitude stays below 2^64, so it is formed unsigned and
// rounded by its sign.
std::int64_t NearestHalfDown(std::int64_t i, std::int64_t delta, std::int64_t den) {
    const std::uint64_t magnitude =
        static_cast<std::uint64_t>(i) * static_cast<std::uint64_t>(std::llabs(delta));
    const auto d = static_cast<std::uint64_t>(den);
    const std::uint64_t q = magnitude / d;
    const std::uint64_t r = magnitude % d;
    if (delta >= 0) { // q + r/d: up only past the half
        return static_cast<std::int64_t>(r > d - r ? q + 1 : q);
    }
    // -(q + r/d): a remainder of at least a half rounds away from zero, which is down.
    return -static_cast<std::int64_t>(r >= d - r ? q + 1 : q);
}

struct ReferenceLine {
    bool xMajor;
    std::int64_t major0;
    std::int64_t minor0;
    std::int64_t majorDelta;
    std::int64_t minorDelta;
    std::int64_t steps;

    ReferenceLine(Point a, Point b) {
        const std::int64_t dx = std::int64_t{b.x} - a.x;
        const std::int64_t dy = std::int64_t{b.y} - a.y;
        xMajor = std::llabs(dx) >= std::llabs(dy);
        major0 = xMajor ? a.x : a.y;
        minor0 = xMajor ? a.y : a.x;
        majorDelta = xMajor ? dx : dy;
        minorDelta = xMajor ? dy : dx;
        steps = std::llabs(majorDelta);
    }

    // Step i lies i along the major axis from the start, and on the minor axis nearest the ideal
    // line minor0 + i * minorDelta / steps.
    void Step(std::int64_t i, std::int64_t& x, std::int64_t& y) const {
        const std::int64_t major = major0 + (majorDelta < 0 ? -i : i);
        const std::int64_t minor = minor0 + NearestHalfDown(i, minorDelta, steps);
        x = xMajor ? major : minor;
        y = xMajor ? minor : major;
    }
};

// The pixels the line a→b puts inside a width × height surface, found by visiting only the steps
// whose major coordinate lies on the surface.
std::string ReferencePicture(Point a, Point b, int width, int height) {
    std::string text;
    for (int y = 0; y < height; ++y) {
        text.append(static_cast<std::size_t>(width), '.');
        text += '\n';
    }
    const ReferenceLine line(a, b);
    const int majorSize = line.xMajor ? width : height;
    for (int c = 0; c < majorSize; ++c) {
        const std::int64_t i = line.majorDelta < 0 ? line.major0 - c : c - line.major0;
        if (i < 0 || i >= line.steps) {
            continue;
        }
        std::int64_t x = 0;
        std::int64_t y = 0;
        line.Step(i, x, y);
        if (x >= 0 && x < width && y >= 0 && y < height) {
            text[static_cast<std::size_t>(y * (width + 1) + x)] = '#';
        }
    }
    return text;
}

// ---------------------------------------------------------------------------------------------

TEST(FillRect, LeavesRightAndBottomEdgesOut) {
    Surface surface(6, 4);
    surface.Fill(1, 1, 4, 3);
    EXPECT_EQ(Picture(surface), Rows({"......", ".###..", ".###..", "......"}));
}

struct Rect {
    int left;
    int top;
    int right;
    int bottom;
};

TEST(FillRect, CoversExactlyTheRectInsideTheBuffer) {
    const Rect cases[] = {
        {2, 2, 3, 3},                         // a single pixel
        {0, 0, 6, 5},                         // the whole bitmap
        {-3, -2, 9, 8},                       // larger than the bitmap
        {-2, 1, 3, 4},                        // through the left edge
        {4, 1, 8, 3},                         // through the right edge
        {1, -5, 4, 2},                        // through the top edge
        {1, 3, 5, 50},                        // through the bottom edge
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, // every coordinate there is
        {INT_MIN, 2, 1, INT_MAX},
        {2, 1, 2, 4},                         // zero width
        {1, 3, 5, 3},                         // zero height
        {4, 1, 2, 3},                         // left and right swapped
        {1, 4, 3, 1},                         // top and bottom swapped
        {INT_MAX, INT_MAX, INT_MIN, INT_MIN}, // swapped, extreme
        {6, 0, 9, 5},                         // just right of the bitmap
        {0, 5, 6, 9},                         // just below the bitmap
        {-4, 0, 0, 5},                        // just left of the bitmap
        {0, -4, 6, 0},                        // just above the bitmap
    };
    for (const Rect& r : cases) {
        SCOPED_TRACE(testing::Message()
                     << "rect " << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom);
        Surface surface(6, 5);
        surface.Fill(r.left, r.top, r.right, r.bottom);
        std::string expected;
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 6; ++x) {
                const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                expected += inside ? '#' : '.';
            }
            expected += '\n';
        }
        EXPECT_EQ(Picture(surface), expected);
    }
}

TEST(DrawLine, ZeroLengthPaintsNothing) {
    Surface surface(3, 3);
    surface.Line({1, 1}, {1, 1});
    EXPECT_EQ(Picture(surface), Rows({"...", "...", "..."}));
}

TEST(DrawLine, LeavesTheEndPixelOutInEitherDirection) {
    Surface surface(7, 3);
    surface.Line({1, 1}, {5, 1});
    EXPECT_EQ(Picture(surface), Rows({".......", ".####..", "......."}));
    surface.Clear();
    surface.Line({5, 1}, {1, 1});
    EXPECT_EQ(Picture(surface), Rows({".......", "..####.", "......."}));
}

TEST(DrawLine, EmptyBuffersAreSafe) {
    for (const auto& [width, height] : {std::pair{0, 0}, std::pair{5, 0}, std::pair{0, 5}}) {
        core::PixelBuffer empty{nullptr, width, height, width};
        core::DrawLine(empty, {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, kBlack);
        core::DrawLine(empty, {0, 0}, {5, 0}, kBlack);
        core::FillRect(empty, INT_MIN, INT_MIN, INT_MAX, INT_MAX, kBlack);
    }
}

TEST(DrawLine, PolylineJoinsArePaintedByTheNextSegment) {
    Surface surface(5, 5);
    surface.MoveTo({0, 0});
    surface.LineTo({3, 0});
    surface.LineTo({3, 3});
    surface.LineTo({0, 3});
    EXPECT_EQ(Picture(surface), Rows({"####.", "...#.", "...#.", ".###.", "....."}));
}

// One line on a surface the size of its expected picture, which it must match exactly.
struct LinePicture {
    const char* name;
    Point from;
    Point to;
    std::string picture;
};

template <std::size_t N> void ExpectPictures(const LinePicture (&cases)[N]) {
    for (const LinePicture& c : cases) {
        SCOPED_TRACE(c.name);
        const int lines = static_cast<int>(std::count(c.picture.begin(), c.picture.end(), '\n'));
        Surface surface(static_cast<int>(c.picture.find('\n')), lines);
        surface.Line(c.from, c.to);
        EXPECT_EQ(Picture(surface), c.picture);
    }
}

TEST(DrawLine, ShapesOfBasicDirections) {
    const LinePicture cases[] = {
        {"down", {1, 0}, {1, 3}, Rows({".#..", ".#..", ".#..", "...."})},
        {"up", {1, 3}, {1, 0}, Rows({"....", ".#..", ".#..", ".#.."})},
        {"diagonal", {0, 0}, {3, 3}, Rows({"#...", ".#..", "..#.", "...."})},
        {"anti-diagonal", {3, 0}, {0, 3}, Rows({"...#", "..#.", ".#..", "...."})},
        {"back up the diagonal", {3, 3}, {0, 0}, Rows({"....", ".#..", "..#.", "...#"})},
        // y = i / 3 for i = 0..5: 0, .33, .67, 1, 1.33, 1.67.
        {"shallow", {0, 0}, {6, 2}, Rows({"##.....", "..###..", ".....#."})},
        // x = 2 - i / 3 walking down.
        {"steep", {2, 0}, {0, 6}, Rows({"..#", "..#", ".#.", ".#.", ".#.", "#..", "..."})},
    };
    ExpectPictures(cases);
}

// Where the ideal line passes exactly half-way between two pixels, the smaller coordinate wins,
// in whichever direction the line is drawn. Rounding halves up would move a pixel in each case.
TEST(DrawLine, TiesGoToTheSmallerCoordinate) {
    const LinePicture cases[] = {
        // Half-way at x = 2.
        {"right and down", {0, 0}, {4, 1}, Rows({"###..", "...#."})},
        {"left and up", {4, 1}, {0, 0}, Rows({".##..", "...##"})},
        {"right and up", {0, 1}, {4, 0}, Rows({"..##.", "##..."})},
        {"left and down", {4, 0}, {0, 1}, Rows({"..###", ".#..."})},
        // Half-way at x = 1, 3 and 5.
        {"three ties", {0, 0}, {6, 3}, Rows({"##.....", "..##...", "....##.", "......."})},
        // Half-way at y = 2, on a steep line.
        {"down and right", {0, 0}, {1, 4}, Rows({"#.", "#.", "#.", ".#", ".."})},
        {"up and left", {1, 4}, {0, 0}, Rows({"..", "#.", "#.", ".#", ".#"})},
    };
    ExpectPictures(cases);
}

// In every octant: one pixel per step of the major axis, starting at the pen and stopping just
// short of the end, each step moving at most one pixel on the minor axis.
TEST(DrawLine, OnePixelPerMajorStepInEveryOctant) {
    const Point deltas[] = {
        {7, 3}, {3, 7},  {-3, 7}, {-7, 3}, {-7, -3}, {-3, -7}, {3, -7},  {7, -3},
        {9, 0}, {0, 9},  {-9, 0}, {0, -9}, {6, 6},   {-6, 6},  {-6, -6}, {6, -6},
        {1, 0}, {0, -1}, {1, 1},  {-2, 1}, {1, 9},   {-9, 1},  {13, 12}, {-12, -13},
    };
    constexpr int kSize = 31;
    constexpr int kCentre = 15;
    for (const Point d : deltas) {
        SCOPED_TRACE(testing::Message() << "delta " << d.x << ',' << d.y);
        Surface surface(kSize, kSize);
        const Point from{kCentre, kCentre};
        const Point to{kCentre + d.x, kCentre + d.y};
        surface.Line(from, to);
        const int steps = std::max(std::abs(d.x), std::abs(d.y));
        EXPECT_EQ(CountBlack(surface), steps);
        EXPECT_EQ(surface.Pixel(from.x, from.y), kBlack);
        EXPECT_EQ(surface.Pixel(to.x, to.y), kWhite);

        const bool xMajor = std::abs(d.x) >= std::abs(d.y);
        const int dir = (xMajor ? d.x : d.y) < 0 ? -1 : 1;
        int previousMinor = xMajor ? from.y : from.x;
        for (int i = 0; i < steps; ++i) {
            const int major = (xMajor ? from.x : from.y) + dir * i;
            int found = 0;
            int minor = 0;
            for (int m = 0; m < kSize; ++m) {
                const std::uint32_t pixel =
                    xMajor ? surface.Pixel(major, m) : surface.Pixel(m, major);
                if (pixel == kBlack) {
                    ++found;
                    minor = m;
                }
            }
            ASSERT_EQ(found, 1) << "step " << i;
            EXPECT_LE(std::abs(minor - previousMinor), 1) << "step " << i;
            previousMinor = minor;
        }
    }
}

TEST(DrawLine, FarEndpointsPaintOnlyTheVisiblePart) {
    const LinePicture cases[] = {
        // y = 5 + 2i / 2e9 is 6 at every column of the bitmap (x = 0 is step 1e9).
        {"a billion each way",
         {-1'000'000'000, 5},
         {1'000'000'000, 7},
         Rows({"......", "......", "......", "......", "......", "......", "######", "......"})},
        {"corner to corner of the plane",
         {INT_MIN, INT_MIN},
         {INT_MAX, INT_MAX},
         Rows({"#.....", ".#....", "..#...", "...#..", "....#.", ".....#", "......", "......"})},
        {"row from the far right",
         {INT_MAX, 3},
         {INT_MIN, 3},
         Rows({"......", "......", "......", "######", "......", "......", "......", "......"})},
        {"ends on the bitmap",
         {INT_MIN, 7},
         {3, 7},
         Rows({"......", "......", "......", "......", "......", "......", "......", "###..."})},
        {"starts on the bitmap",
         {2, 1},
         {2, INT_MIN},
         Rows({"..#...", "..#...", "......", "......", "......", "......", "......", "......"})},
        {"passes by",
         {INT_MIN, -1},
         {INT_MAX, -2},
         Rows({"......", "......", "......", "......", "......", "......", "......", "......"})},
    };
    for (const LinePicture& c : cases) {
        SCOPED_TRACE(c.name);
        Surface surface(6, 8);
        surface.Line(c.from, c.to);
        EXPECT_EQ(Picture(surface), c.picture);
        EXPECT_EQ(Picture(surface), ReferencePicture(c.from, c.to, 6, 8));
    }
}

// ---------------------------------------------------------------------------------------------
// Clipped equals unclipped, on many seeded random lines.

constexpr int kSmallWidth = 13;
constexpr int kSmallHeight = 9;

// Lines that fit a larger bitmap: drawn there shifted so that nothing is clipped, they must
// follow the rule step by step, and the small bitmap must show exactly the matching crop.
TEST(DrawLineClipping, SmallBitmapShowsTheCropOfTheUnclippedLine) {
    constexpr int kMargin = 200;
    Surface small(kSmallWidth, kSmallHeight);
    Surface large(kSmallWidth + 2 * kMargin, kSmallHeight + 2 * kMargin);

    std::mt19937_64 rng(20240611);
    int painted = 0;
    for (int n = 0; n < 1500; ++n) {
        // Half the lines stay close to the small bitmap, half range over the whole margin.
        const int reach = n % 2 == 0 ? 20 : kMargin;
        std::uniform_int_distribution<int> xs(-reach, kSmallWidth - 1 + reach);
        std::uniform_int_distribution<int> ys(-reach, kSmallHeight - 1 + reach);
        const Point a(xs(rng), ys(rng));
        const Point b(xs(rng), ys(rng));
        SCOPED_TRACE(testing::Message()
                     << "line " << a.x << ',' << a.y << " -> " << b.x << ',' << b.y);

        large.Clear();
        large.Line({a.x + kMargin, a.y + kMargin}, {b.x + kMargin, b.y + kMargin});
        const ReferenceLine line(a, b);
        ASSERT_EQ(CountBlack(large), line.steps);
        for (std::int64_t i = 0; i < line.steps; ++i) {
            std::int64_t x = 0;
            std::int64_t y = 0;
            line.Step(i, x, y);
            ASSERT_EQ(large.Pixel(static_cast<int>(x) + kMargin, static_cast<int>(y) + kMargin),
                      kBlack)
                << "step " << i;
        }

        small.Clear();
        small.Line(a, b);
        const std::string crop = Picture(large, kMargin, kMargin, kSmallWidth, kSmallHeight);
        ASSERT_EQ(Picture(small), crop);
        painted += CountBlack(small);
    }
    // The lines must actually cross the small bitmap often enough to mean something.
    EXPECT_GT(painted, 1500);
}

int RandomCoordinate(std::mt19937_64& rng, int size) {
    switch (rng() % 5) {
    case 0:
        return std::uniform_int_distribution<int>(INT_MIN, INT_MAX)(rng);
    case 1:
        return std::uniform_int_distribution<int>(-100'000, 100'000)(rng);
    case 2: {
        constexpr int kExtremes[] = {INT_MIN, INT_MIN + 1, INT_MAX - 1, INT_MAX};
        return kExtremes[rng() % 4];
    }
    default:
        return std::uniform_int_distribution<int>(-3, size + 2)(rng);
    }
}

// Endpoints anywhere in 32 bits, too far apart to draw unclipped: the small bitmap must hold
// exactly the reference steps that land on it.
TEST(DrawLineClipping, FarEndpointsPaintExactlyTheReferenceStepsInside) {
    Surface surface(kSmallWidth, kSmallHeight);
    std::mt19937_64 rng(77031);
    int painted = 0;
    for (int n = 0; n < 6000; ++n) {
        Point a(RandomCoordinate(rng, kSmallWidth), RandomCoordinate(rng, kSmallHeight));
        Point b(RandomCoordinate(rng, kSmallWidth), RandomCoordinate(rng, kSmallHeight));
        if (n % 3 == 0) {
            // A long line whose midpoint is on the bitmap, so that it certainly crosses it.
            std::uniform_int_distribution<int> half(-(1 << 30), 1 << 30);
            const Point mid(static_cast<int>(rng() % kSmallWidth),
                            static_cast<int>(rng() % kSmallHeight));
            a = Point(half(rng), half(rng));
            b = Point(2 * mid.x - a.x, 2 * mid.y - a.y);
        }
        SCOPED_TRACE(testing::Message()
                     << "line " << a.x << ',' << a.y << " -> " << b.x << ',' << b.y);
        surface.Clear();
        surface.Line(a, b);
        ASSERT_EQ(Picture(surface), ReferencePicture(a, b, kSmallWidth, kSmallHeight));
        painted += CountBlack(surface);
    }
    EXPECT_GT(painted, 20000);
}

// Each row of a line painted as one run must give exactly the pixels of the walk one step at a
// time: lines of every slope and length, inside the buffer and crossing its edges.
TEST(DrawLine, RunsPaintWhatTheStepByStepWalkPaints) {
    constexpr int kWidth = 97;
    constexpr int kHeight = 61;
    Surface runs(kWidth, kHeight);
    Surface walk(kWidth, kHeight);
    std::mt19937_64 rng(424242);
    int painted = 0;
    for (int n = 0; n < 20000; ++n) {
        // Mostly inside, some reaching far out, some short with every small slope.
        const int reach = n % 3 == 0 ? 400 : n % 3 == 1 ? 0 : -40;
        std::uniform_int_distribution<int> xs(-reach, kWidth - 1 + reach);
        std::uniform_int_distribution<int> ys(-reach, kHeight - 1 + reach);
        const Point a(xs(rng), ys(rng));
        Point b(xs(rng), ys(rng));
        if (n % 5 == 0) {
            std::uniform_int_distribution<int> small(-9, 9);
            b = Point(a.x + small(rng), a.y + small(rng));
        }
        SCOPED_TRACE(testing::Message()
                     << "line " << a.x << ',' << a.y << " -> " << b.x << ',' << b.y);
        runs.Line(a, b);
        walk.LinePixelByPixel(a, b);
        ASSERT_TRUE(runs.SamePixels(walk));
        if (n % 50 == 49) { // start afresh now and then, so single lines stay visible
            painted += CountBlack(runs);
            runs.Clear();
            walk.Clear();
        }
    }
    EXPECT_GT(painted, 100000);
}

} // namespace
