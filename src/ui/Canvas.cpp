#include "Canvas.h"

#include "Coverage.h"
#include "Raster.h"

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
    core::FillRect(bitmap_.Pixels(), rect.Left, rect.Top, rect.Right, rect.Bottom,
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
            core::DrawLine(bitmap_.Pixels(), from, penPos_, pixel);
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
        lines_->PaintOnto(bitmap_.Store(), linePixel_);
    }
}

void TCanvas::Changed() {
    if (OnChange) {
        OnChange();
    }
}

TBitmap::TBitmap() : canvas_(*this) {}

TBitmap::~TBitmap() = default;

core::PixelBuffer TBitmap::Store() const {
    if (pixels_.empty()) {
        return {};
    }
    return core::PixelBuffer{pixels_.data(), width_, height_, width_};
}

core::PixelBuffer TBitmap::Pixels() const {
    canvas_.Settle();
    return Store();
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
    // A side of 0 leaves no pixels at all. The new store is made whole before anything changes,
    // so a resize that runs out of memory leaves the bitmap as it was.
    std::vector<std::uint32_t> next;
    if (width > 0 && height > 0) {
        next.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                    kOpaque | clWhite);
        const int rows = std::min(height, height_);
        const std::size_t kept = static_cast<std::size_t>(std::min(width, width_));
        for (int y = 0; y < rows; ++y) {
            std::copy_n(pixels_.data() + static_cast<std::size_t>(y) * width_, kept,
                        next.data() + static_cast<std::size_t>(y) * width);
        }
    }
    pixels_ = std::move(next);
    width_ = width;
    height_ = height;
}

} // namespace ui
