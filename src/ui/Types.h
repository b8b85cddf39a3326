// Integer geometry records shared by every part of the component layer.
#pragma once

#include "Geometry.h"

namespace ui {

// A pixel position: x grows to the right, y grows downward.
using TPoint = core::Point;

// A rectangle whose right and bottom edges lie just outside it.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    constexpr TRect() = default;
    constexpr TRect(int left, int top, int right, int bottom)
        : Left(left), Top(top), Right(right), Bottom(bottom) {}
    constexpr int Width() const { return Right - Left; }
    constexpr int Height() const { return Bottom - Top; }
    friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

constexpr TRect Rect(int left, int top, int right, int bottom) {
    return TRect(left, top, right, bottom);
}

} // namespace ui
