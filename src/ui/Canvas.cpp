#include "Canvas.h"

#include <QImage>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

namespace ui {

namespace {

// Clipping a line whose endpoints are arbitrary 32-bit values forms products of two values of up
// to 33 bits each; 128 bits hold them with room to spare.
__extension__ typedef __int128 Wide;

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

// floor(num / den) and ceil(num / den) for den > 0.
constexpr Wide FloorDiv(Wide num, Wide den) {
    const Wide q = num / den;
    return (num % den < 0) ? q - 1 : q;
}

constexpr Wide CeilDiv(Wide num, Wide den) {
    return -FloorDiv(-num, den);
}

// A line seen along its major axis. Step i (0 <= i < steps) sits at major coordinate
// major0 + majorDir * i and minor coordinate minor0 + minorDir * k(i), where
//     k(i) = floor((2 * i * rise + bias) / (2 * steps))
// is i * rise / steps rounded to the nearest integer. The bias settles the half-way case toward
// the smaller coordinate: steps - 1 when the minor coordinate grows (round half down), steps when
// it shrinks (round half up in k, which is again down in the coordinate).
struct AxisLine {
    std::int64_t major0;
    std::int64_t minor0;
    int majorDir;
    int minorDir;
    std::int64_t steps; // |major delta| >= 1
    std::int64_t rise;  // |minor delta| <= steps
    std::int64_t bias;
    std::int64_t majorSize;
    std::int64_t minorSize;
};

// Where the walk over the visible steps begins and how long it runs. k and error are the
// quotient and remainder of 2 * first * rise + bias by 2 * steps.
struct VisibleSteps {
    std::int64_t first;
    std::int64_t count;
    std::int64_t k;
    std::int64_t error;
};

// The index range [lo, hi] of steps whose coordinate origin + dir * i lies in [0, size).
constexpr void IntersectAxis(std::int64_t origin, int dir, std::int64_t size, Wide& lo, Wide& hi) {
    if (dir > 0) {
        lo = std::max<Wide>(lo, -origin);
        hi = std::min<Wide>(hi, size - 1 - origin);
    } else {
        lo = std::max<Wide>(lo, origin - size + 1);
        hi = std::min<Wide>(hi, origin);
    }
}

// The steps of the line that land inside the bitmap. Because k(i) never decreases, the steps
// inside along each axis form one contiguous range, found by solving k(i) >= kLo and
// k(i) <= kHi exactly.
std::optional<VisibleSteps> ClipSteps(const AxisLine& line) {
    Wide lo = 0;
    Wide hi = line.steps - 1;
    IntersectAxis(line.major0, line.majorDir, line.majorSize, lo, hi);

    // The same on the minor axis gives the range of k.
    Wide kLo = std::numeric_limits<std::int64_t>::min();
    Wide kHi = std::numeric_limits<std::int64_t>::max();
    IntersectAxis(line.minor0, line.minorDir, line.minorSize, kLo, kHi);
    if (kLo > kHi) {
        return std::nullopt;
    }
    const Wide twoSteps = Wide{2} * line.steps;
    if (line.rise == 0) {
        // k(i) is 0 throughout: the line runs along one row (or column).
        if (kLo > 0 || kHi < 0) {
            return std::nullopt;
        }
    } else {
        const Wide twoRise = Wide{2} * line.rise;
        // k(i) >= kLo  <=>  2 i rise + bias >= 2 steps kLo
        lo = std::max(lo, CeilDiv(twoSteps * kLo - line.bias, twoRise));
        // k(i) <= kHi  <=>  2 i rise + bias <= 2 steps (kHi + 1) - 1
        hi = std::min(hi, FloorDiv(twoSteps * (kHi + 1) - line.bias - 1, twoRise));
    }
    if (lo > hi) {
        return std::nullopt;
    }
    const Wide numerator = Wide{2} * lo * line.rise + line.bias;
    const Wide k = FloorDiv(numerator, twoSteps);
    return VisibleSteps{static_cast<std::int64_t>(lo), static_cast<std::int64_t>(hi - lo + 1),
                        static_cast<std::int64_t>(k),
                        static_cast<std::int64_t>(numerator - k * twoSteps)};
}

bool Inside(TPoint p, int width, int height) {
    return p.x >= 0 && p.x < width && p.y >= 0 && p.y < height;
}

void DrawLine(QImage& image, TPoint from, TPoint to, std::uint32_t pixel) {
    const std::int64_t dx = std::int64_t{to.x} - from.x;
    const std::int64_t dy = std::int64_t{to.y} - from.y;
    if (dx == 0 && dy == 0) {
        return;
    }
    const int width = image.width();
    const int height = image.height();
    if (width == 0 || height == 0) {
        return;
    }

    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const std::int64_t majorDelta = xMajor ? dx : dy;
    const std::int64_t minorDelta = xMajor ? dy : dx;
    AxisLine line{};
    line.major0 = xMajor ? from.x : from.y;
    line.minor0 = xMajor ? from.y : from.x;
    line.majorDir = majorDelta < 0 ? -1 : 1;
    line.minorDir = minorDelta < 0 ? -1 : 1;
    line.steps = std::abs(majorDelta);
    line.rise = std::abs(minorDelta);
    line.bias = line.minorDir > 0 ? line.steps - 1 : line.steps;
    line.majorSize = xMajor ? width : height;
    line.minorSize = xMajor ? height : width;

    // Both ends inside means every step is: the common case needs no clipping arithmetic.
    VisibleSteps run{0, line.steps, 0, line.bias};
    if (!Inside(from, width, height) || !Inside(to, width, height)) {
        const std::optional<VisibleSteps> clipped = ClipSteps(line);
        if (!clipped) {
            return;
        }
        run = *clipped;
    }

    const std::int64_t major = line.major0 + line.majorDir * run.first;
    const std::int64_t minor = line.minor0 + line.minorDir * run.k;
    const std::int64_t x = xMajor ? major : minor;
    const std::int64_t y = xMajor ? minor : major;

    const std::ptrdiff_t stride = image.bytesPerLine() / std::ptrdiff_t{sizeof(std::uint32_t)};
    auto* const pixels = reinterpret_cast<std::uint32_t*>(image.bits());

    if (line.rise == 0 && xMajor) {
        // A horizontal run is one contiguous span of the scanline.
        const std::int64_t left = line.majorDir > 0 ? x : x - (run.count - 1);
        std::fill_n(pixels + y * stride + left, run.count, pixel);
        return;
    }

    const std::ptrdiff_t majorStep = xMajor ? line.majorDir : line.majorDir * stride;
    const std::ptrdiff_t minorStep = xMajor ? line.minorDir * stride : line.minorDir;
    const std::int64_t twoSteps = 2 * line.steps;
    const std::int64_t twoRise = 2 * line.rise;
    std::int64_t error = run.error;
    std::ptrdiff_t offset = y * stride + x;
    for (std::int64_t i = 0; i < run.count; ++i) {
        pixels[offset] = pixel;
        offset += majorStep;
        error += twoRise;
        if (error >= twoSteps) {
            error -= twoSteps;
            offset += minorStep;
        }
    }
}

} // namespace

void TCanvas::FillRect(const TRect& rect) {
    QImage& image = bitmap_.Image();
    const int left = std::max(rect.Left, 0);
    const int top = std::max(rect.Top, 0);
    const int right = std::min(rect.Right, image.width());
    const int bottom = std::min(rect.Bottom, image.height());
    if (left < right && top < bottom) {
        const std::uint32_t pixel = PixelOf(Brush.Color);
        const std::ptrdiff_t stride = image.bytesPerLine() / std::ptrdiff_t{sizeof(std::uint32_t)};
        auto* row = reinterpret_cast<std::uint32_t*>(image.bits()) + top * stride + left;
        for (int y = top; y < bottom; ++y, row += stride) {
            std::fill_n(row, right - left, pixel);
        }
    }
    Changed();
}

void TCanvas::MoveTo(int x, int y) {
    penPos_ = TPoint(x, y);
}

void TCanvas::LineTo(int x, int y) {
    const TPoint from = penPos_;
    penPos_ = TPoint(x, y);
    DrawLine(bitmap_.Image(), from, penPos_, PixelOf(Pen.Color));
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
