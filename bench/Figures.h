// Figures of many points over the drawing surface, each a kind that people draw or that stresses
// the redraw in its own way; the same points for every program that asks.
#pragma once

#include "SpreadPoints.h"
#include "Types.h"

#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace bench {

// A smooth curve with little overdraw: an Archimedean spiral about the centre, its arms 2 px
// apart, the points spaced evenly along it (about one pixel apart at 100,000 points).
inline std::vector<ui::TPoint> SpiralPoints(std::size_t count) {
    const double cx = SurfaceWidth / 2;
    const double cy = SurfaceHeight / 2;
    constexpr double Gap = 2; // between arms
    constexpr double OuterRadius = 255;
    const double pi = std::acos(-1.0);
    // r = Gap * theta / (2 pi); the length of the curve up to theta is about Gap * theta^2 / (4
    // pi).
    const double outerTheta = OuterRadius * 2 * pi / Gap;
    const double length = Gap * outerTheta * outerTheta / (4 * pi);
    std::vector<ui::TPoint> points(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double s = length * static_cast<double>(i) / static_cast<double>(count);
        const double theta = std::sqrt(4 * pi * s / Gap);
        const double r = Gap * theta / (2 * pi);
        points[i] = ui::TPoint(static_cast<int>(std::lround(cx + r * std::cos(theta))),
                               static_cast<int>(std::lround(cy + r * std::sin(theta))));
    }
    return points;
}

// A hand-drawn trace: steps of 1 to 3 px whose direction wanders a little at each step, turning
// back at the edges of the surface.
inline std::vector<ui::TPoint> HandPoints(std::size_t count) {
    std::mt19937 random(7);
    std::normal_distribution<double> turn(0, 0.25);
    std::uniform_int_distribution<int> length(1, 3);
    const double pi = std::acos(-1.0);
    constexpr double Margin = 4;
    double x = SurfaceWidth / 2;
    double y = SurfaceHeight / 2;
    double heading = 0;
    std::vector<ui::TPoint> points(count);
    for (ui::TPoint& p : points) {
        p = ui::TPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
        heading += turn(random);
        const int step = length(random);
        double nx = x + step * std::cos(heading);
        double ny = y + step * std::sin(heading);
        if (nx < Margin || nx > SurfaceWidth - 1 - Margin || ny < Margin ||
            ny > SurfaceHeight - 1 - Margin) {
            heading += pi;
            nx = x + step * std::cos(heading);
            ny = y + step * std::sin(heading);
        }
        x = nx;
        y = ny;
    }
    return points;
}

// Parallel lines of slope rise / run with one-pixel gaps between them (2 px apart along the minor
// axis), each from one edge of the surface to the other, traced to and fro and swept over again
// until the points run out. On the unturned surface no 8-pixel tile is ever covered in full.
// With `sliding`, each sweep moves the lines' ends along them by a few pixels, in 35 ways, so
// that a line seldom comes again end for end: on the unturned surface the pixels are the same
// lines' all the same.
inline std::vector<ui::TPoint> ParallelPoints(std::size_t count, int rise, int run,
                                              bool sliding = false) {
    std::vector<ui::TPoint> points;
    points.reserve(count);
    const int w = SurfaceWidth - 1;
    // y = c + x * rise / run, with the far end's rise a whole number of pixels.
    const int span = w / run * run;
    const int far = span / run * rise;
    for (int sweep = 0; points.size() < count; ++sweep) {
        bool forward = true;
        const int in = sliding ? sweep % 7 : 0;
        const int out = sliding ? 3 * sweep % 5 : 0;
        for (int c = -far; c < SurfaceHeight && points.size() < count; c += 2) {
            const ui::TPoint left(in * run, c + in * rise);
            const ui::TPoint right(span - out * run, c + far - out * rise);
            points.push_back(forward ? left : right);
            if (points.size() < count) {
                points.push_back(forward ? right : left);
            }
            forward = !forward;
        }
    }
    return points;
}

// Long lines from edge to edge: every point on the border of the surface, at random.
inline std::vector<ui::TPoint> EdgePoints(std::size_t count) {
    std::mt19937 random(11);
    const int w = SurfaceWidth - 1;
    const int h = SurfaceHeight - 1;
    std::uniform_int_distribution<int> along(0, 2 * (w + h) - 1);
    std::vector<ui::TPoint> points(count);
    for (ui::TPoint& p : points) {
        const int d = along(random);
        if (d < w) {
            p = ui::TPoint(d, 0);
        } else if (d < w + h) {
            p = ui::TPoint(w, d - w);
        } else if (d < 2 * w + h) {
            p = ui::TPoint(w - (d - w - h), h);
        } else {
            p = ui::TPoint(0, h - (d - 2 * w - h));
        }
    }
    return points;
}

// A dense grid traced line by line: rows every `spacing` px, traced to and fro, then the columns
// the same way, over and over.
inline std::vector<ui::TPoint> GridPoints(std::size_t count, int spacing) {
    std::vector<ui::TPoint> points;
    points.reserve(count);
    const int w = SurfaceWidth - 1;
    const int h = SurfaceHeight - 1;
    const auto add = [&](ui::TPoint p) {
        if (points.size() < count) {
            points.push_back(p);
        }
    };
    while (points.size() < count) {
        bool forward = true;
        for (int y = 0; y <= h; y += spacing, forward = !forward) {
            add(ui::TPoint(forward ? 0 : w, y));
            add(ui::TPoint(forward ? w : 0, y));
        }
        for (int x = 0; x <= w; x += spacing, forward = !forward) {
            add(ui::TPoint(x, forward ? 0 : h));
            add(ui::TPoint(x, forward ? h : 0));
        }
    }
    return points;
}

struct Family {
    std::string name;
    std::vector<ui::TPoint> (*make)(std::size_t);
};

// The families, by the name the benchmarks carry.
inline std::vector<Family> Families() {
    return {
        {"spread", SpreadPoints},
        {"spiral", SpiralPoints},
        {"hand", HandPoints},
        {"parallel_1_2", [](std::size_t n) { return ParallelPoints(n, 1, 2); }},
        {"parallel_1_3", [](std::size_t n) { return ParallelPoints(n, 1, 3); }},
        {"parallel_1_1", [](std::size_t n) { return ParallelPoints(n, 1, 1); }},
        {"parallel_1_2s", [](std::size_t n) { return ParallelPoints(n, 1, 2, true); }},
        {"edges", EdgePoints},
        {"grid_3", [](std::size_t n) { return GridPoints(n, 3); }},
    };
}

} // namespace bench
