// The integer point record shared by the core and everything above it.
#pragma once

namespace core {

// A pixel position: x grows to the right, y grows downward.
struct Point {
    int x = 0;
    int y = 0;

    constexpr Point() = default;
    constexpr Point(int ax, int ay) : x(ax), y(ay) {}
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

} // namespace core
