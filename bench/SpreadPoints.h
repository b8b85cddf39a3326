// Random points over the drawing surface, the same ones for every program that asks.
#pragma once

#include "Types.h"

#include <cstddef>
#include <random>
#include <vector>

namespace bench {

constexpr int SurfaceWidth = 607;
constexpr int SurfaceHeight = 524;

inline std::vector<ui::TPoint> SpreadPoints(std::size_t count) {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> x(0, SurfaceWidth - 1);
    std::uniform_int_distribution<int> y(0, SurfaceHeight - 1);
    std::vector<ui::TPoint> points(count);
    for (ui::TPoint& p : points) {
        p = ui::TPoint(x(random), y(random));
    }
    return points;
}

} // namespace bench
