// Colours, pen and brush, the canvas and the bitmap it draws on.
#pragma once

#include "Raster.h"
#include "Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace core {
class LineCoverage;
}

namespace ui {

// 0x00RRGGBB for plain colours. Values with the top byte 0xFF name a colour of the desktop's
// palette, which the controls resolve when they paint.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clBtnFace = 0xFF000001;
constexpr TColor clWindowText = 0xFF000002;
constexpr TColor clWindow = 0xFF000003;

constexpr bool IsSystemColor(TColor color) {
    return (color & 0xFF000000u) == 0xFF000000u;
}

// The one kind of pen this canvas draws with: solid, 1 pixel wide, copying its colour.
struct TPen {
    TColor Color = clBlack;
};

// A solid brush.
struct TBrush {
    TColor Color = clWhite;
};

class TBitmap;

// Draws on a bitmap's pixels. Every fill and line tells OnChange afterwards.
//
// Lines are not written at once: those drawn with one pen colour are gathered as coverage and
// written in one pass when the pixels are next needed (the bitmap's Pixels(), a fill that leaves
// some of them standing, another pen colour, a resize). A fill of the whole bitmap drops the
// gathered lines unwritten, since it would paint over them all. What the pixels read is always
// exactly what drawing each line in turn gives.
// System colours are resolved by the controls before they reach a canvas; should one arrive anyway
// it paints as a fixed stand-in (clWindow white, clBtnFace silver, any other black).
class TCanvas {
public:
    explicit TCanvas(TBitmap& bitmap);
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen Pen;
    TBrush Brush;

    // Fills rect with the brush; the right and bottom edges are not filled. Clipped to the bitmap.
    void FillRect(const TRect& rect);
    // Sets the pen position without drawing.
    void MoveTo(int x, int y);
    // Draws from the pen position toward (x, y), not painting (x, y) itself, then moves the pen
    // there. Clipped to the bitmap.
    //
    // Which pixels a line paints is the core raster's rule, stated with core::DrawLine.
    void LineTo(int x, int y);
    TPoint PenPos() const { return penPos_; }

    std::function<void()> OnChange;

private:
    friend class TBitmap;

    void Changed();
    // Writes the gathered lines to the bitmap's pixels.
    void Settle();

    TBitmap& bitmap_;
    TPoint penPos_;
    std::unique_ptr<core::LineCoverage> lines_;
    std::uint32_t linePixel_ = 0;
};

// A white-initialised pixel surface with a canvas. Its pixels are the core raster's buffer, and
// what the screen shows is that same memory: each backend hands it to the window system as it
// stands, one pixel for one pixel.
class TBitmap {
public:
    TBitmap();
    ~TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const;
    int Height() const;
    // Resizing keeps the pixels that stay inside and makes the new ones white.
    void SetWidth(int width);
    void SetHeight(int height);
    TCanvas* Canvas() { return &canvas_; }

    // The pixel store, rows top to bottom, each pixel 0xFFRRGGBB, with every line drawn so far
    // written to it. Valid until the next resize; lines drawn after it was taken show in it once
    // Pixels() has been asked again. A bitmap with a side of 0 has no pixels (null).
    core::PixelBuffer Pixels() const;

private:
    friend class TCanvas;

    // The store as it stands, gathered lines not written.
    core::PixelBuffer Store() const;
    void Resize(int width, int height);

    // Mutable: the raster writes through a buffer of a const bitmap when it settles its lines.
    mutable std::vector<std::uint32_t> pixels_;
    int width_ = 0;
    int height_ = 0;
    // Mutable: writing out the gathered lines changes no pixel as the bitmap's users see them.
    mutable TCanvas canvas_;
};

} // namespace ui
