// The drawing surface as the program draws it, from the program's own turning and canvas: the
// picture the screen must show for a figure.
#pragma once

#include <cstdint>
#include <vector>

namespace e2e {

// The surface's size as the layout gives it.
constexpr int SurfaceWidth = 607;
constexpr int SurfaceHeight = 524;

// A point in the drawing area's pixels.
struct ImagePoint {
    int x;
    int y;
};

// The surface for these points, clicked in this order, turned by angle: 0xRRGGBB pixels, row by
// row.
std::vector<std::uint32_t> DrawnSurface(const std::vector<ImagePoint>& points, int angle = 0);

} // namespace e2e
