// The bitmap and its canvas: resizing, colours, the pen position and change notices. The raster
// rules themselves are the core's and are tested there.
#include "AllocationFailure.h"
#include "Canvas.h"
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

namespace {

using ui::TBitmap;
using ui::TColor;
using ui::TPoint;
using ui::TRect;

constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kBlack = 0xFF000000;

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

// One pixel as the bitmap holds it, every line drawn so far written.
std::uint32_t PixelAt(const TBitmap& bitmap, int x, int y) {
    return bitmap.Pixels().Row(y)[x];
}

// The pixels of a region as text (see PictureText.h).
std::string Picture(const TBitmap& bitmap, int left, int top, int width, int height) {
    return picture_text::Of([&](int x, int y) { return PixelAt(bitmap, x, y); }, left, top, width,
                            height);
}

std::string Picture(const TBitmap& bitmap) {
    return Picture(bitmap, 0, 0, bitmap.Width(), bitmap.Height());
}

using picture_text::Rows;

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
    EXPECT_EQ(bitmap.Pixels().pixels, nullptr);
}

TEST(Bitmap, ResizeKeepsPixelsInsideAndWhitensNewOnes) {
    TBitmap bitmap;
    SetSize(bitmap, 4, 3);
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

TEST(Bitmap, CanvasAndPixelsFollowTheBitmapThroughResizes) {
    TBitmap bitmap;
    SetSize(bitmap, 3, 2);
    bitmap.SetWidth(6);
    const core::PixelBuffer pixels = bitmap.Pixels();
    EXPECT_EQ(pixels.width, 6);
    EXPECT_EQ(pixels.height, 2);
    EXPECT_EQ(pixels.stride, 6);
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
        std::uint32_t pixel;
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
            EXPECT_EQ(PixelAt(bitmap, 0, y), c.pixel);
            EXPECT_EQ(PixelAt(bitmap, 1, y), c.pixel);
        }
    }
}

TEST(Canvas, EveryFillAndLineNotifiesAfterPainting) {
    TBitmap bitmap;
    SetSize(bitmap, 4, 4);
    ui::TCanvas& canvas = *bitmap.Canvas();
    int calls = 0;
    std::uint32_t seen = 0;
    canvas.OnChange = [&] {
        ++calls;
        seen = PixelAt(bitmap, 1, 1);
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

// Lines are written to the pixels only when these are next needed; whatever comes between, the
// pixels read as if every line had been drawn at once, in order.
TEST(Canvas, PixelsShowEveryLineInTheOrderDrawn) {
    constexpr std::uint32_t kRed = 0xFFFF0000;
    TBitmap bitmap;
    SetSize(bitmap, 6, 4);
    ui::TCanvas& canvas = *bitmap.Canvas();
    Line(bitmap, TPoint(0, 1), TPoint(6, 1));
    // Read between two lines: the first shows, and the second still follows.
    EXPECT_EQ(Picture(bitmap), Rows({"......", "######", "......", "......"}));
    Line(bitmap, TPoint(0, 2), TPoint(6, 2));

    // Another colour across both: it wins where it crosses them, and black wins back where a
    // black line crosses it afterwards.
    canvas.Pen.Color = 0xFF0000;
    Line(bitmap, TPoint(2, 0), TPoint(2, 4));
    canvas.Pen.Color = ui::clBlack;
    Line(bitmap, TPoint(0, 3), TPoint(6, 3));
    Line(bitmap, TPoint(0, 2), TPoint(6, 2));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            const std::uint32_t expected = x == 2 && y < 2 ? kRed : y == 0 ? kWhite : kBlack;
            EXPECT_EQ(PixelAt(bitmap, x, y), expected) << x << ',' << y;
        }
    }

    // A fill of part of the bitmap covers the lines before it and not those after it.
    Line(bitmap, TPoint(5, 0), TPoint(5, 4));
    canvas.Brush.Color = ui::clWhite;
    canvas.FillRect(TRect(3, 0, 6, 4));
    Line(bitmap, TPoint(3, 0), TPoint(6, 0));
    EXPECT_EQ(Picture(bitmap, 3, 0, 3, 4), Rows({"###", "...", "...", "..."}));

    // A fill of the whole bitmap covers every line before it.
    Line(bitmap, TPoint(0, 0), TPoint(6, 4));
    Clear(bitmap);
    Line(bitmap, TPoint(1, 3), TPoint(4, 3));
    EXPECT_EQ(Picture(bitmap), Rows({"......", "......", "......", ".###.."}));

    // Resizing keeps the lines drawn just before it, growing or shrinking.
    Line(bitmap, TPoint(0, 0), TPoint(3, 0));
    SetSize(bitmap, 7, 5);
    EXPECT_EQ(Picture(bitmap), Rows({"###....", ".......", ".......", ".###...", "......."}));
    Line(bitmap, TPoint(0, 4), TPoint(7, 0));
    Line(bitmap, TPoint(6, 0), TPoint(6, 5));
    SetSize(bitmap, 3, 2);
    EXPECT_EQ(Picture(bitmap), Rows({"###", "..."}));
}

// Gathering lines takes memory of its own; without it, the lines are drawn at once.
TEST(Canvas, LinesAreDrawnWhenTheirGatheringCannotBeHad) {
    const auto draw = [](TBitmap& bitmap) {
        Line(bitmap, TPoint(0, 0), TPoint(9, 5));
        bitmap.Canvas()->LineTo(2, 5);
        bitmap.Canvas()->LineTo(2, -3);
    };
    TBitmap expected;
    SetSize(expected, 10, 6);
    draw(expected);
    const std::string picture = Picture(expected);
    ASSERT_NE(picture.find('#'), std::string::npos);
    for (long skip = 0; skip < 8; ++skip) {
        TBitmap bitmap;
        SetSize(bitmap, 10, 6);
        {
            const test_support::AllocationFailure failure(skip);
            draw(bitmap);
        }
        EXPECT_EQ(Picture(bitmap), picture) << "allocation " << skip << " failed";
        // And once memory is there again, gathering goes on as ever.
        Line(bitmap, TPoint(0, 5), TPoint(10, 5));
        EXPECT_EQ(Picture(bitmap, 0, 5, 10, 1), Rows({"##########"}));
    }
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

} // namespace
