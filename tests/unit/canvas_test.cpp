// The bitmap and its canvas: resizing, FillRect, MoveTo/LineTo and their raster rules, clipping.
#include "Canvas.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>

namespace {

using ui::TBitmap;
using ui::TColor;
using ui::TPoint;
using ui::TRect;

__extension__ typedef __int128 Wide;

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;

void SetSize(TBitmap& bitmap, int width, int height) {
    bitmap.SetWidth(width);
    bitmap.SetHeight(height);
}

void Clear(TBitmap& bitmap) {
    bitmap.Canvas()->Brush.Color = ui::clWhite;
    bitmap.Canvas()->FillRect(TRect(0, 0, bitmap.Width(), bitmap.Height()));
}

void Line(TBitmap& bitmap, TPoint from, TPoint to) {
    bitmap.Canvas()->MoveTo(from.x, from.y);
    bitmap.Canvas()->LineTo(to.x, to.y);
}

// The pixels of a region as text, one row per line: '.' white, '#' black, '?' anything else.
std::string Picture(const TBitmap& bitmap, int left, int top, int width, int height) {
    std::string text;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            const QRgb pixel = bitmap.Image().pixel(x, y);
            text += pixel == kWhite ? '.' : pixel == kBlack ? '#' : '?';
        }
        text += '\n';
    }
    return text;
}

std::string Picture(const TBitmap& bitmap) {
    return Picture(bitmap, 0, 0, bitmap.Width(), bitmap.Height());
}

std::string Rows(std::initializer_list<std::string_view> rows) {
    std::string text;
    for (std::string_view row : rows) {
        text.append(row);
        text += '\n';
    }
    return text;
}

int CountBlack(const TBitmap& bitmap) {
    int count = 0;
    for (int y = 0; y < bitmap.Height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(bitmap.Image().constScanLine(y));
        count += static_cast<int>(std::count(row, row + bitmap.Width(), kBlack));
    }
    return count;
}

// ---------------------------------------------------------------------------------------------
// An independent statement of the line rule, one step at a time.

// num / den rounded to the nearest integer, an exact half going down; den > 0.
Wide NearestHalfDown(Wide num, Wide den) {
    Wide q = num / den;
    Wide r = num % den;
    if (r < 0) {
        q -= 1;
        r += den;
    }
    return 2 * r > den ? q + 1 : q;
}

struct ReferenceLine {
    bool xMajor;
    std::int64_t major0;
    std::int64_t minor0;
    std::int64_t majorDelta;
    std::int64_t minorDelta;
    std::int64_t steps;

    ReferenceLine(TPoint a, TPoint b) {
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
    void Step(std::int64_t i, Wide& x, Wide& y) const {
        const Wide major = major0 + (majorDelta < 0 ? -i : i);
        const Wide minor = minor0 + NearestHalfDown(Wide{i} * minorDelta, steps);
        x = xMajor ? major : minor;
        y = xMajor ? minor : major;
    }
};

// The pixels the line a→b puts inside a width × height surface, found by visiting only the steps
// whose major coordinate lies on the surface.
std::string ReferencePicture(TPoint a, TPoint b, int width, int height) {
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
        Wide x = 0;
        Wide y = 0;
        line.Step(i, x, y);
        if (x >= 0 && x < width && y >= 0 && y < height) {
            text[static_cast<std::size_t>(y * (width + 1) + x)] = '#';
        }
    }
    return text;
}

// ---------------------------------------------------------------------------------------------

TEST(Bitmap, StartsEmptyAndEveryOperationIsSafeOnIt) {
    TBitmap bitmap;
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 0);
    bitmap.Canvas()->FillRect(TRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
    Line(bitmap, TPoint(INT_MIN, INT_MIN), TPoint(INT_MAX, INT_MAX));
    Line(bitmap, TPoint(0, 0), TPoint(5, 0));
    EXPECT_EQ(bitmap.Canvas()->PenPos(), TPoint(5, 0));

    // One side alone gives no pixels yet, but the bitmap remembers it.
    bitmap.SetWidth(5);
    EXPECT_EQ(bitmap.Width(), 5);
    EXPECT_EQ(bitmap.Height(), 0);
    Line(bitmap, TPoint(0, 0), TPoint(5, 0));
    bitmap.SetHeight(2);
    EXPECT_EQ(Picture(bitmap), Rows({".....", "....."}));
}

TEST(Bitmap, NegativeSizesClampToZero) {
    TBitmap bitmap;
    SetSize(bitmap, 4, 3);
    bitmap.SetWidth(-7);
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 3);
    bitmap.SetHeight(INT_MIN);
    EXPECT_EQ(bitmap.Height(), 0);
    EXPECT_TRUE(bitmap.Image().isNull());
}

TEST(Bitmap, ResizeKeepsPixelsInsideAndWhitensNewOnes) {
    TBitmap bitmap;
    SetSize(bitmap, 4, 3);
    EXPECT_EQ(bitmap.Image().format(), QImage::Format_RGB32);
    EXPECT_EQ(Picture(bitmap), Rows({"....", "....", "...."}));
    bitmap.Canvas()->Brush.Color = ui::clBlack;
    bitmap.Canvas()->FillRect(TRect(0, 0, 4, 3));

    SetSize(bitmap, 6, 4);
    EXPECT_EQ(Picture(bitmap), Rows({"####..", "####..", "####..", "......"}));

    // Shrinking drops pixels for good: growing again brings back white, not the old black.
    SetSize(bitmap, 2, 1);
    EXPECT_EQ(Picture(bitmap), Rows({"##"}));
    SetSize(bitmap, 3, 2);
    EXPECT_EQ(Picture(bitmap), Rows({"##.", "..."}));
}

TEST(Bitmap, CanvasAndImageFollowTheBitmapThroughResizes) {
    TBitmap bitmap;
    const QImage& image = bitmap.Image();
    SetSize(bitmap, 3, 2);
    bitmap.SetWidth(6);
    EXPECT_EQ(image.width(), 6);
    // The new columns are drawable at once.
    Line(bitmap, TPoint(1, 1), TPoint(6, 1));
    EXPECT_EQ(Picture(bitmap), Rows({"......", ".#####"}));
    bitmap.SetHeight(3);
    bitmap.Canvas()->LineTo(6, 3);
    EXPECT_EQ(Picture(bitmap), Rows({"......", ".#####", "......"}));
    bitmap.Canvas()->MoveTo(0, 2);
    bitmap.Canvas()->LineTo(3, 2);
    EXPECT_EQ(Picture(bitmap), Rows({"......", ".#####", "###..."}));
}

// ---------------------------------------------------------------------------------------------

TEST(Canvas, DefaultsAreBlackPenAndWhiteBrush) {
    TBitmap bitmap;
    EXPECT_EQ(bitmap.Canvas()->Pen.Color, ui::clBlack);
    EXPECT_EQ(bitmap.Canvas()->Brush.Color, ui::clWhite);
    EXPECT_EQ(bitmap.Canvas()->PenPos(), TPoint(0, 0));
}

TEST(Canvas, ColoursBecomeOpaquePixels) {
    struct Case {
        TColor color;
        QRgb pixel;
    };
    const Case cases[] = {
        {0x00FF8001, 0xFFFF8001},
        {0x00123456, 0xFF123456},
        {ui::clWhite, kWhite},
        {ui::clBlack, kBlack},
        // System colours are not meant to reach a canvas; they paint as fixed stand-ins.
        {ui::clWindow, kWhite},
        {ui::clBtnFace, 0xFFC0C0C0},
        {ui::clWindowText, kBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "colour 0x" << c.color);
        TBitmap bitmap;
        SetSize(bitmap, 2, 2);
        bitmap.Canvas()->Brush.Color = c.color;
        bitmap.Canvas()->FillRect(TRect(0, 0, 1, 2));
        bitmap.Canvas()->Pen.Color = c.color;
        Line(bitmap, TPoint(1, 0), TPoint(1, 2));
        for (int y = 0; y < 2; ++y) {
            EXPECT_EQ(bitmap.Image().pixel(0, y), c.pixel);
            EXPECT_EQ(bitmap.Image().pixel(1, y), c.pixel);
        }
    }
}

TEST(Canvas, FillRectLeavesRightAndBottomEdgesOut) {
    TBitmap bitmap;
    SetSize(bitmap, 6, 4);
    bitmap.Canvas()->Brush.Color = ui::clBlack;
    bitmap.Canvas()->FillRect(TRect(1, 1, 4, 3));
    EXPECT_EQ(Picture(bitmap), Rows({"......", ".###..", ".###..", "......"}));
}

TEST(Canvas, FillRectCoversExactlyTheRectInsideTheBitmap) {
    const TRect cases[] = {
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
    for (const TRect& r : cases) {
        SCOPED_TRACE(testing::Message()
                     << "rect " << r.Left << ',' << r.Top << ',' << r.Right << ',' << r.Bottom);
        TBitmap bitmap;
        SetSize(bitmap, 6, 5);
        bitmap.Canvas()->Brush.Color = ui::clBlack;
        bitmap.Canvas()->FillRect(r);
        std::string expected;
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 6; ++x) {
                const bool inside = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
                expected += inside ? '#' : '.';
            }
            expected += '\n';
        }
        EXPECT_EQ(Picture(bitmap), expected);
    }
}

TEST(Canvas, EveryFillAndLineNotifiesAfterPainting) {
    TBitmap bitmap;
    SetSize(bitmap, 4, 4);
    ui::TCanvas& canvas = *bitmap.Canvas();
    int calls = 0;
    QRgb seen = 0;
    canvas.OnChange = [&] {
        ++calls;
        seen = bitmap.Image().pixel(1, 1);
    };

    canvas.Brush.Color = ui::clBlack;
    canvas.FillRect(TRect(0, 0, 4, 4));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, kBlack);

    canvas.Brush.Color = ui::clWhite;
    canvas.FillRect(TRect(0, 0, 4, 4));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(seen, kWhite);

    canvas.MoveTo(1, 1);
    EXPECT_EQ(calls, 2);
    canvas.LineTo(3, 1);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(seen, kBlack);

    // Operations that paint nothing still report, so the owner never has to guess.
    canvas.LineTo(3, 1);
    canvas.FillRect(TRect(2, 2, 2, 2));
    canvas.MoveTo(-10, -10);
    canvas.LineTo(-10, 50);
    EXPECT_EQ(calls, 6);
}

// ---------------------------------------------------------------------------------------------

TEST(LineTo, MovesThePenAndLeavesTheEndPixelOut) {
    TBitmap bitmap;
    SetSize(bitmap, 7, 3);
    ui::TCanvas& canvas = *bitmap.Canvas();
    canvas.MoveTo(1, 1);
    EXPECT_EQ(canvas.PenPos(), TPoint(1, 1));
    EXPECT_EQ(Picture(bitmap), Rows({".......", ".......", "......."}));
    canvas.LineTo(5, 1);
    EXPECT_EQ(canvas.PenPos(), TPoint(5, 1));
    EXPECT_EQ(Picture(bitmap), Rows({".......", ".####..", "......."}));

    Clear(bitmap);
    Line(bitmap, TPoint(5, 1), TPoint(1, 1));
    EXPECT_EQ(Picture(bitmap), Rows({".......", "..####.", "......."}));

    // Far and clipped lines move the pen just the same.
    canvas.LineTo(INT_MIN, INT_MAX);
    EXPECT_EQ(canvas.PenPos(), TPoint(INT_MIN, INT_MAX));
}

TEST(LineTo, ZeroLengthPaintsNothing) {
    TBitmap bitmap;
    SetSize(bitmap, 3, 3);
    Line(bitmap, TPoint(1, 1), TPoint(1, 1));
    EXPECT_EQ(Picture(bitmap), Rows({"...", "...", "..."}));
    EXPECT_EQ(bitmap.Canvas()->PenPos(), TPoint(1, 1));
}

TEST(LineTo, PolylineJoinsArePaintedByTheNextSegment) {
    TBitmap bitmap;
    SetSize(bitmap, 5, 5);
    ui::TCanvas& canvas = *bitmap.Canvas();
    canvas.MoveTo(0, 0);
    canvas.LineTo(3, 0);
    canvas.LineTo(3, 3);
    canvas.LineTo(0, 3);
    EXPECT_EQ(Picture(bitmap), Rows({"####.", "...#.", "...#.", ".###.", "....."}));
}

// One line on a bitmap the size of its expected picture, which it must match exactly.
struct LinePicture {
    const char* name;
    TPoint from;
    TPoint to;
    std::string picture;
};

template <std::size_t N> void ExpectPictures(const LinePicture (&cases)[N]) {
    for (const LinePicture& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap bitmap;
        const int lines = static_cast<int>(std::count(c.picture.begin(), c.picture.end(), '\n'));
        SetSize(bitmap, static_cast<int>(c.picture.find('\n')), lines);
        Line(bitmap, c.from, c.to);
        EXPECT_EQ(Picture(bitmap), c.picture);
    }
}

TEST(LineTo, ShapesOfBasicDirections) {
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
TEST(LineTo, TiesGoToTheSmallerCoordinate) {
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
TEST(LineTo, OnePixelPerMajorStepInEveryOctant) {
    const TPoint deltas[] = {
        {7, 3}, {3, 7},  {-3, 7}, {-7, 3}, {-7, -3}, {-3, -7}, {3, -7},  {7, -3},
        {9, 0}, {0, 9},  {-9, 0}, {0, -9}, {6, 6},   {-6, 6},  {-6, -6}, {6, -6},
        {1, 0}, {0, -1}, {1, 1},  {-2, 1}, {1, 9},   {-9, 1},  {13, 12}, {-12, -13},
    };
    constexpr int kSize = 31;
    constexpr int kCentre = 15;
    for (const TPoint d : deltas) {
        SCOPED_TRACE(testing::Message() << "delta " << d.x << ',' << d.y);
        TBitmap bitmap;
        SetSize(bitmap, kSize, kSize);
        const TPoint from(kCentre, kCentre);
        const TPoint to(kCentre + d.x, kCentre + d.y);
        Line(bitmap, from, to);
        const int steps = std::max(std::abs(d.x), std::abs(d.y));
        EXPECT_EQ(CountBlack(bitmap), steps);
        EXPECT_EQ(bitmap.Image().pixel(from.x, from.y), kBlack);
        EXPECT_EQ(bitmap.Image().pixel(to.x, to.y), kWhite);

        const bool xMajor = std::abs(d.x) >= std::abs(d.y);
        const int dir = (xMajor ? d.x : d.y) < 0 ? -1 : 1;
        int previousMinor = xMajor ? from.y : from.x;
        for (int i = 0; i < steps; ++i) {
            const int major = (xMajor ? from.x : from.y) + dir * i;
            int found = 0;
            int minor = 0;
            for (int m = 0; m < kSize; ++m) {
                const QRgb pixel =
                    xMajor ? bitmap.Image().pixel(major, m) : bitmap.Image().pixel(m, major);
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

TEST(LineTo, FarEndpointsPaintOnlyTheVisiblePart) {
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
        TBitmap bitmap;
        SetSize(bitmap, 6, 8);
        Line(bitmap, c.from, c.to);
        EXPECT_EQ(Picture(bitmap), c.picture);
        EXPECT_EQ(Picture(bitmap), ReferencePicture(c.from, c.to, 6, 8));
    }
}

// ---------------------------------------------------------------------------------------------
// Clipped equals unclipped, on many seeded random lines.

constexpr int kSmallWidth = 13;
constexpr int kSmallHeight = 9;

// Lines that fit a larger bitmap: drawn there shifted so that nothing is clipped, they must
// follow the rule step by step, and the small bitmap must show exactly the matching crop.
TEST(LineToClipping, SmallBitmapShowsTheCropOfTheUnclippedLine) {
    constexpr int kMargin = 200;
    TBitmap small;
    SetSize(small, kSmallWidth, kSmallHeight);
    TBitmap large;
    SetSize(large, kSmallWidth + 2 * kMargin, kSmallHeight + 2 * kMargin);

    std::mt19937_64 rng(20240611);
    int painted = 0;
    for (int n = 0; n < 1500; ++n) {
        // Half the lines stay close to the small bitmap, half range over the whole margin.
        const int reach = n % 2 == 0 ? 20 : kMargin;
        std::uniform_int_distribution<int> xs(-reach, kSmallWidth - 1 + reach);
        std::uniform_int_distribution<int> ys(-reach, kSmallHeight - 1 + reach);
        const TPoint a(xs(rng), ys(rng));
        const TPoint b(xs(rng), ys(rng));
        SCOPED_TRACE(testing::Message()
                     << "line " << a.x << ',' << a.y << " -> " << b.x << ',' << b.y);

        Clear(large);
        Line(large, TPoint(a.x + kMargin, a.y + kMargin), TPoint(b.x + kMargin, b.y + kMargin));
        const ReferenceLine line(a, b);
        ASSERT_EQ(CountBlack(large), line.steps);
        for (std::int64_t i = 0; i < line.steps; ++i) {
            Wide x = 0;
            Wide y = 0;
            line.Step(i, x, y);
            ASSERT_EQ(
                large.Image().pixel(static_cast<int>(x) + kMargin, static_cast<int>(y) + kMargin),
                kBlack)
                << "step " << i;
        }

        Clear(small);
        Line(small, a, b);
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
TEST(LineToClipping, FarEndpointsPaintExactlyTheReferenceStepsInside) {
    TBitmap bitmap;
    SetSize(bitmap, kSmallWidth, kSmallHeight);
    std::mt19937_64 rng(77031);
    int painted = 0;
    for (int n = 0; n < 6000; ++n) {
        TPoint a(RandomCoordinate(rng, kSmallWidth), RandomCoordinate(rng, kSmallHeight));
        TPoint b(RandomCoordinate(rng, kSmallWidth), RandomCoordinate(rng, kSmallHeight));
        if (n % 3 == 0) {
            // A long line whose midpoint is on the bitmap, so that it certainly crosses it.
            std::uniform_int_distribution<int> half(-(1 << 30), 1 << 30);
            const TPoint mid(static_cast<int>(rng() % kSmallWidth),
                             static_cast<int>(rng() % kSmallHeight));
            a = TPoint(half(rng), half(rng));
            b = TPoint(2 * mid.x - a.x, 2 * mid.y - a.y);
        }
        SCOPED_TRACE(testing::Message()
                     << "line " << a.x << ',' << a.y << " -> " << b.x << ',' << b.y);
        Clear(bitmap);
        Line(bitmap, a, b);
        ASSERT_EQ(Picture(bitmap), ReferencePicture(a, b, kSmallWidth, kSmallHeight));
        painted += CountBlack(bitmap);
    }
    EXPECT_GT(painted, 20000);
}

} // namespace
