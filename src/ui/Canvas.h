// Colours, pen and brush, the canvas and the bitmap it draws on.
#pragma once

#include "Types.h"

#include <cstdint>
#include <functional>
#include <memory>

class QImage;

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
// System colours are resolved by the controls before they reach a canvas; should one arrive anyway
// it paints as a fixed stand-in (clWindow white, clBtnFace silver, any other black).
class TCanvas {
public:
    explicit TCanvas(TBitmap& bitmap) : bitmap_(bitmap) {}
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
    void Changed();

    TBitmap& bitmap_;
    TPoint penPos_;
};

// A white-initialised pixel surface with a canvas.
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

    // The pixel store, Format_RGB32.
    const QImage& Image() const { return *image_; }
    QImage& Image() { return *image_; }

private:
    void Resize(int width, int height);

    std::unique_ptr<QImage> image_;
    // Kept apart from the image: a bitmap can be 5 wide and 0 high, which a QImage cannot be.
    int width_ = 0;
    int height_ = 0;
    TCanvas canvas_;
};

} // namespace ui
