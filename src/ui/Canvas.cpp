#include "Canvas.h"

#include "Coverage.h"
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

TCanvas::TCanvas(TBitmap& bitmap) : bitmap_(bitmap) {}

TCanvas::~TCanvas() = default;

void TCanvas::FillRect(const TRect& rect) {
    // A fill of the whole bitmap paints over every gathered line: those need not be written.
    const bool covers = rect.Left <= 0 && rect.Top <= 0 && rect.Right >= bitmap_.Width() &&
                        rect.Bottom >= bitmap_.Height();
    if (covers && lines_) {
        lines_->Discard();
    }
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
    const std::uint32_t pixel = PixelOf(Pen.Color);
    const int width = bitmap_.Width();
    const int height = bitmap_.Height();
    if (!lines_ || !lines_->Fits(width, height) || (!lines_->Empty() && pixel != linePixel_)) {
        Settle();
        try {
            if (!lines_) {
                lines_ = std::make_unique<core::LineCoverage>();
            }
            if (!lines_->Fits(width, height)) {
                lines_->Reset(width, height);
            }
        } catch (const std::bad_alloc&) {
            // Without room for the coverage the line is simply drawn at once.
            lines_.reset();
            core::DrawLine(BufferOf(bitmap_.Image()), from, penPos_, pixel);
            Changed();
            return;
        }
    }
    lines_->Add(from, penPos_);
    linePixel_ = pixel;
    Changed();
}

void TCanvas::Settle() {
    if (lines_ && !lines_->Empty()) {
        lines_->PaintOnto(BufferOf(*bitmap_.image_), linePixel_);
    }
}

void TCanvas::Changed() {
    if (OnChange) {
        OnChange();
    }
}

TBitmap::TBitmap() : image_(std::make_unique<QImage>()), canvas_(*this) {}

TBitmap::~TBitmap() = default;

const QImage& TBitmap::Image() const {
    canvas_.Settle();
    return *image_;
}

QImage& TBitmap::Image() {
    canvas_.Settle();
    return *image_;
}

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
    canvas_.Settle();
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
