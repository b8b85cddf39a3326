#include "Canvas.h"

#include "Raster.h"

#include <QImage>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace ui {

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;

// The Format_RGB32 pixel for a colour. Only the low 24 bits of a plain colour count.
constexpr std::uint32_t PixelOf(TColor color) {
    if (IsSystemColor(color)) {
        switch (color) {
        case clWindow:
            return kOpaque | clWhite;
        case clBtnFace:
            return kOpaque | clSilver;
        default:
            return kOpaque | clBlack;
        }
    }
    return kOpaque | (color & 0x00FFFFFFu);
}

// The bitmap's pixels as the raster sees them.
core::PixelBuffer BufferOf(QImage& image) {
    if (image.isNull()) {
        return {};
    }
    return core::PixelBuffer{reinterpret_cast<std::uint32_t*>(image.bits()), image.width(),
                             image.height(),
                             image.bytesPerLine() / std::ptrdiff_t{sizeof(std::uint32_t)}};
}

} // namespace

void TCanvas::FillRect(const TRect& rect) {
    core::FillRect(BufferOf(bitmap_.Image()), rect.Left, rect.Top, rect.Right, rect.Bottom,
                   PixelOf(Brush.Color));
    Changed();
}

void TCanvas::MoveTo(int x, int y) {
    penPos_ = TPoint(x, y);
}

void TCanvas::LineTo(int x, int y) {
    const TPoint from = penPos_;
    penPos_ = TPoint(x, y);
    core::DrawLine(BufferOf(bitmap_.Image()), core::Point{from.x, from.y}, core::Point{x, y},
                   PixelOf(Pen.Color));
    Changed();
}

void TCanvas::Changed() {
    if (OnChange) {
        OnChange();
    }
}

TBitmap::TBitmap() : image_(std::make_unique<QImage>()), canvas_(*this) {}

TBitmap::~TBitmap() = default;

int TBitmap::Width() const {
    return width_;
}

int TBitmap::Height() const {
    return height_;
}

void TBitmap::SetWidth(int width) {
    Resize(width, height_);
}

void TBitmap::SetHeight(int height) {
    Resize(width_, height);
}

void TBitmap::Resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) {
        return;
    }
    // A side of 0 leaves no pixels at all; QImage keeps that as a null image.
    QImage next;
    if (width > 0 && height > 0) {
        next = QImage(width, height, QImage::Format_RGB32);
        if (next.isNull()) {
            throw std::bad_alloc();
        }
        next.fill(kOpaque | clWhite);
        const int rows = std::min(height, image_->height());
        const std::size_t rowBytes =
            static_cast<std::size_t>(std::min(width, image_->width())) * sizeof(std::uint32_t);
        for (int y = 0; y < rows; ++y) {
            std::memcpy(next.scanLine(y), image_->constScanLine(y), rowBytes);
        }
    }
    // Assign in place: the QImage object stays the same, so references to Image() remain valid.
    *image_ = std::move(next);
    width_ = width;
    height_ = height;
}

} // namespace ui
