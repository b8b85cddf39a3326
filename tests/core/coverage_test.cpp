// The line coverage against the line drawn directly: a batch of lines marked and painted in one
// pass must leave every pixel exactly as drawing each line in turn does.
#include "Coverage.h"
#include "Raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace {

using core::Point;

constexpr std::uint32_t kPen = 0xFF102030;

// Pixels with a padded stride, each starting with its own value, so that a stray or missing write
// anywhere (the padding included) shows.
class Pixels {
public:
    Pixels(int width, int height)
        : width_(width), height_(height), stride_(width + 5),
          pixels_(static_cast<std::size_t>(stride_ * std::max(height, 1))) {
        for (std::size_t i = 0; i < pixels_.size(); ++i) {
            pixels_[i] = 0xA0000000u + static_cast<std::uint32_t>(i);
        }
    }
    core::PixelBuffer Buffer() {
        return core::PixelBuffer{pixels_.data(), width_, height_, stride_};
    }
    // The first pixel where the two differ, as "x,y", or "" when they agree.
    std::string FirstDifference(const Pixels& other) const {
        for (std::size_t i = 0; i < pixels_.size(); ++i) {
            if (pixels_[i] != other.pixels_[i]) {
                return std::to_string(i % stride_) + "," + std::to_string(i / stride_);
            }
        }
        return "";
    }
    std::uint32_t At(Point p) const {
        return pixels_[static_cast<std::size_t>(p.y * stride_ + p.x)];
    }
    int Painted() const {
        int count = 0;
        for (const std::uint32_t p : pixels_) {
            count += p == kPen ? 1 : 0;
        }
        return count;
    }

private:
    int width_;
    int height_;
    std::ptrdiff_t stride_;
    std::vector<std::uint32_t> pixels_;
};

struct Line {
    Point from;
    Point to;
};

// Marks the lines in `coverage` and paints them, beside drawing them one by one; the two must
// agree on every pixel. Returns the number of pixels painted.
int ExpectSameAsDrawn(core::LineCoverage& coverage, int width, int height,
                      const std::vector<Line>& lines) {
    Pixels batched(width, height);
    Pixels drawn(width, height);
    for (const Line& line : lines) {
        coverage.Add(line.from, line.to);
        core::DrawLinePixelByPixel(drawn.Buffer(), line.from, line.to, kPen);
    }
    coverage.PaintOnto(batched.Buffer(), kPen);
    EXPECT_TRUE(coverage.Empty());
    EXPECT_EQ(batched.FirstDifference(drawn), "")
        << lines.size() << " lines on " << width << " x " << height;
    return drawn.Painted();
}

std::vector<Line> RandomLines(std::mt19937_64& rng, int count, int width, int height, int reach) {
    std::uniform_int_distribution<int> xs(-reach, width - 1 + reach);
    std::uniform_int_distribution<int> ys(-reach, height - 1 + reach);
    std::uniform_int_distribution<int> small(-5, 5);
    std::vector<Line> lines;
    for (int i = 0; i < count; ++i) {
        const Point a(xs(rng), ys(rng));
        // Every fourth line short, with every small slope.
        const Point b =
            i % 4 == 0 ? Point(a.x + small(rng), a.y + small(rng)) : Point(xs(rng), ys(rng));
        lines.push_back({a, b});
    }
    return lines;
}

// Sizes around the 64-bit words and blocks the masks are made of, thin ones included.
TEST(LineCoverage, BatchesOfRandomLinesPaintWhatDrawingEachPaints) {
    struct Size {
        int width;
        int height;
    };
    const Size sizes[] = {{1, 1},   {1, 70},  {70, 1},    {2, 3},     {63, 64}, {64, 65},
                          {65, 63}, {97, 61}, {128, 128}, {130, 200}, {300, 7}, {607, 524}};
    std::mt19937_64 rng(20261222);
    for (const Size& size : sizes) {
        core::LineCoverage coverage;
        coverage.Reset(size.width, size.height);
        ASSERT_TRUE(coverage.Fits(size.width, size.height));
        int painted = 0;
        // The same coverage again and again: each paint must leave it empty for the next batch.
        for (int round = 0; round < 12; ++round) {
            const int reach = round % 3 == 0 ? 0 : round % 3 == 1 ? 30 : 3 * size.width;
            const int count = round % 4 == 3 ? 1 : 40 + round * 20;
            painted += ExpectSameAsDrawn(coverage, size.width, size.height,
                                         RandomLines(rng, count, size.width, size.height, reach));
        }
        EXPECT_GT(painted, size.width * size.height / 2) << size.width << " x " << size.height;
    }
}

// Every direction from one pixel: both axes, the exact diagonals, the slopes either side of the
// half-way point where a line changes masks, and the ties, each line on its own and all at once.
TEST(LineCoverage, EveryDirectionPaintsWhatDrawingPaints) {
    constexpr int kWidth = 150;
    constexpr int kHeight = 140;
    const Point centre(71, 68);
    std::vector<Line> star;
    for (int r : {1, 2, 3, 7, 64, 65, 90}) {
        for (int t = -r; t <= r; ++t) {
            for (const Point end :
                 {Point(centre.x + t, centre.y - r), Point(centre.x + t, centre.y + r),
                  Point(centre.x - r, centre.y + t), Point(centre.x + r, centre.y + t)}) {
                star.push_back({centre, end});
                star.push_back({end, centre});
            }
        }
    }
    core::LineCoverage coverage;
    coverage.Reset(kWidth, kHeight);
    for (const Line& line : star) {
        ExpectSameAsDrawn(coverage, kWidth, kHeight, {line});
    }
    EXPECT_GT(ExpectSameAsDrawn(coverage, kWidth, kHeight, star), 10000);
}

// Lines reaching a billion pixels out, and the ends of the int range, paint only what the direct
// drawing paints inside; runs of any length, in any lane, included.
TEST(LineCoverage, FarEndpointsPaintWhatDrawingPaints) {
    constexpr int kWidth = 200;
    constexpr int kHeight = 150;
    const std::vector<Line> lines = {
        {{-1'000'000'000, 5}, {1'000'000'000, 7}},
        {{7, -1'000'000'000}, {9, 1'000'000'000}},
        {{-1'000'000'000, -1'000'000'003}, {1'000'000'000, 1'000'000'001}},
        {{-999'999'990, 1'000'000'000}, {1'000'000'000, -1'000'000'000}},
        {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}},
        {{INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}},
        {{INT_MIN, 40}, {INT_MAX, 41}},
        {{100, INT_MIN}, {101, INT_MAX}},
        {{-300, 10}, {500, 140}},
        {{50, -70}, {120, 400}},
        {{190, 3}, {-2'000'000'000, 149}},
        {{-5, 149}, {199, -5}},
    };
    core::LineCoverage coverage;
    coverage.Reset(kWidth, kHeight);
    for (const Line& line : lines) {
        SCOPED_TRACE(testing::Message() << line.from.x << ',' << line.from.y << " -> " << line.to.x
                                        << ',' << line.to.y);
        ExpectSameAsDrawn(coverage, kWidth, kHeight, {line});
    }
    EXPECT_GT(ExpectSameAsDrawn(coverage, kWidth, kHeight, lines), 1000);
}

// A figure of many lines covers its surface many times over, and lines that only go over covered
// ground again are passed over. Here the surface is covered in full but for single pixels at
// the corners and edges of 16-pixel squares, again and again, and then lines are drawn through
// those pixels, from them, toward them and all around: every one of them must still be painted
// exactly where it belongs.
TEST(LineCoverage, LinesOverCoveredGroundStillPaintTheirLastGaps) {
    constexpr int kWidth = 200;
    constexpr int kHeight = 150;
    const std::vector<Point> holes = {{15, 15},  {16, 16},   {31, 47},  {32, 0},   {0, 149},
                                      {199, 75}, {100, 100}, {47, 112}, {128, 31}, {63, 64},
                                      {64, 63},  {199, 149}, {0, 0},    {17, 134}, {150, 16}};
    std::vector<Line> lines;
    for (int pass = 0; pass < 6; ++pass) {
        for (int y = 0; y < kHeight; ++y) {
            int x = 0;
            for (int hole = 0; hole <= kWidth; ++hole) {
                const bool gap =
                    std::find(holes.begin(), holes.end(), Point(hole, y)) != holes.end();
                if (hole == kWidth || gap) {
                    if (hole > x) {
                        // Right to left on odd passes, so that both directions are laid down.
                        lines.push_back(pass % 2 == 0 ? Line{{x, y}, {hole, y}}
                                                      : Line{{hole - 1, y}, {x - 1, y}});
                    }
                    x = hole + 1;
                }
            }
        }
    }
    std::mt19937_64 rng(99);
    std::uniform_int_distribution<int> xs(-50, kWidth + 50);
    std::uniform_int_distribution<int> ys(-50, kHeight + 50);
    // Through the hole at every eighth of the way along, between and on the places a line is
    // looked at: from hole - k * v to hole + (8 - k) * v.
    std::uniform_int_distribution<int> offsets(-24, 24);
    for (int n = 0; n < 6000; ++n) {
        const Point hole = holes[static_cast<std::size_t>(n) % holes.size()];
        const int k = 1 + n % 7;
        const Point v(offsets(rng), offsets(rng));
        lines.push_back({Point(hole.x - k * v.x, hole.y - k * v.y),
                         Point(hole.x + (8 - k) * v.x, hole.y + (8 - k) * v.y)});
    }
    for (int n = 0; n < 3000; ++n) {
        const Point hole = holes[static_cast<std::size_t>(n) % holes.size()];
        const Point a(xs(rng), ys(rng));
        switch (n % 4) {
        case 0: // through the hole: the ideal line crosses it at a whole step
            lines.push_back({a, Point(2 * hole.x - a.x, 2 * hole.y - a.y)});
            break;
        case 1: // from it: its first pixel
            lines.push_back({hole, a});
            break;
        case 2: // toward it: it stays unpainted
            lines.push_back({a, hole});
            break;
        default: // anywhere
            lines.push_back({a, Point(xs(rng), ys(rng))});
            break;
        }
    }
    core::LineCoverage coverage;
    coverage.Reset(kWidth, kHeight);
    ExpectSameAsDrawn(coverage, kWidth, kHeight, lines);
    // The covering alone leaves the holes, which the lines after it must fill.
    lines.resize(lines.size() - 9000);
    Pixels covered(kWidth, kHeight);
    for (const Line& line : lines) {
        coverage.Add(line.from, line.to);
    }
    coverage.PaintOnto(covered.Buffer(), kPen);
    EXPECT_EQ(covered.Painted(), kWidth * kHeight - static_cast<int>(holes.size()));
}

// One line at a time over a surface covered in full but for one pixel: whatever the line's
// length, slope and place, when it paints that pixel it must not be passed over. Small surfaces
// keep every line near the gap, where the looks that pass lines over are closest to their limits.
TEST(LineCoverage, EveryLineThroughTheOneGapPaintsIt) {
    struct Case {
        int width;
        int height;
        Point hole;
    };
    const Case cases[] = {{40, 40, {20, 20}}, {40, 40, {15, 16}}, {48, 33, {7, 8}},
                          {64, 24, {40, 0}},  {33, 64, {32, 47}}, {56, 56, {24, 31}}};
    std::mt19937_64 rng(8);
    for (const Case& c : cases) {
        core::LineCoverage coverage;
        coverage.Reset(c.width, c.height);
        std::uniform_int_distribution<int> xs(0, c.width - 1);
        std::uniform_int_distribution<int> ys(0, c.height - 1);
        std::uniform_int_distribution<int> direction(-7, 7);
        std::uniform_int_distribution<int> reach(0, 8);
        const auto inside = [&c](Point p) {
            return p.x >= 0 && p.x < c.width && p.y >= 0 && p.y < c.height;
        };
        int through = 0;
        for (int n = 0; n < 4000; ++n) {
            Point a(xs(rng), ys(rng));
            Point b(xs(rng), ys(rng));
            // Most lines through the gap itself: from hole - k * v to hole + l * v, which crosses
            // it at a whole step; the gap may be either end, too.
            for (int attempt = 0; n % 8 != 0 && attempt < 20; ++attempt) {
                const Point v(direction(rng), direction(rng));
                const int k = reach(rng);
                const int l = reach(rng);
                const Point from(c.hole.x - k * v.x, c.hole.y - k * v.y);
                const Point to(c.hole.x + l * v.x, c.hole.y + l * v.y);
                if (inside(from) && inside(to)) {
                    a = from;
                    b = to;
                    break;
                }
            }
            Pixels drawn(c.width, c.height);
            core::DrawLinePixelByPixel(drawn.Buffer(), a, b, kPen);
            const bool paintsHole = drawn.At(c.hole) == kPen;
            through += paintsHole ? 1 : 0;
            // Six coverings leave the tiles looked at, and only the gap open.
            coverage.Discard();
            for (int pass = 0; pass < 6; ++pass) {
                for (int y = 0; y < c.height; ++y) {
                    if (y != c.hole.y) {
                        coverage.Add(Point(0, y), Point(c.width, y));
                    } else {
                        coverage.Add(Point(0, y), c.hole);
                        coverage.Add(Point(c.hole.x + 1, y), Point(c.width, y));
                    }
                }
            }
            coverage.Add(a, b);
            Pixels painted(c.width, c.height);
            coverage.PaintOnto(painted.Buffer(), kPen);
            ASSERT_EQ(painted.At(c.hole) == kPen, paintsHole)
                << "line " << a.x << ',' << a.y << " -> " << b.x << ',' << b.y << " on " << c.width
                << " x " << c.height;
        }
        EXPECT_GT(through, 1000) << c.width << " x " << c.height;
    }
}

// Many lines at once, so that the surface is covered many times over before the paint.
TEST(LineCoverage, DenseFiguresPaintWhatDrawingPaints) {
    struct Case {
        int width;
        int height;
        int lines;
        int reach;
    };
    const Case cases[] = {{97, 61, 4000, 0},      {130, 200, 6000, 20}, {607, 524, 30000, 0},
                          {607, 524, 20000, 300}, {1100, 70, 8000, 5},  {40, 1300, 8000, 5}};
    std::mt19937_64 rng(31337);
    for (const Case& c : cases) {
        core::LineCoverage coverage;
        coverage.Reset(c.width, c.height);
        // Three figures in a row on one coverage: each paint starts the next one afresh.
        for (int figure = 0; figure < 3; ++figure) {
            std::vector<Line> lines = RandomLines(rng, c.lines, c.width, c.height, c.reach);
            // A polyline, as a figure is drawn.
            for (std::size_t i = 1; i < lines.size(); ++i) {
                lines[i].from = lines[i - 1].to;
            }
            ExpectSameAsDrawn(coverage, c.width, c.height, lines);
        }
    }
}

// Lines whose ends lie on ground left uncovered, with covered ground between them and single
// gaps in it: the looks along the middle of such a line must leave every gap it crosses painted.
// Bands 20 pixels wide at either side stay uncovered, the rest is covered but for the gaps, and
// each line is drawn over that covering on its own, so that every one finds the gaps open.
TEST(LineCoverage, LinesFromUncoveredGroundAcrossCoveredGroundPaintTheirGaps) {
    constexpr int kWidth = 240;
    constexpr int kHeight = 160;
    constexpr int kBand = 20;
    const std::vector<Point> gaps = {{120, 80},  {64, 64}, {63, 17},  {200, 150}, {100, 0},
                                     {150, 159}, {21, 40}, {218, 90}, {127, 128}};
    std::vector<Line> covering;
    // Seven passes: enough marks for the tiles to be looked at before the line comes.
    for (int pass = 0; pass < 7; ++pass) {
        for (int y = 0; y < kHeight; ++y) {
            int x = kBand;
            for (int g = kBand; g <= kWidth - kBand; ++g) {
                if (g == kWidth - kBand ||
                    std::find(gaps.begin(), gaps.end(), Point(g, y)) != gaps.end()) {
                    if (g > x) {
                        covering.push_back({{x, y}, {g, y}});
                    }
                    x = g + 1;
                }
            }
        }
    }
    Pixels covered(kWidth, kHeight);
    for (const Line& line : covering) {
        core::DrawLinePixelByPixel(covered.Buffer(), line.from, line.to, kPen);
    }
    EXPECT_EQ(covered.Painted(), (kWidth - 2 * kBand) * kHeight - static_cast<int>(gaps.size()));

    std::mt19937_64 rng(240);
    std::uniform_int_distribution<int> left(-30, kBand - 1);
    std::uniform_int_distribution<int> right(kWidth - kBand, kWidth + 30);
    std::uniform_int_distribution<int> ys(-10, kHeight + 10);
    std::uniform_int_distribution<int> rises(-4, 4);
    core::LineCoverage coverage;
    coverage.Reset(kWidth, kHeight);
    int through = 0;
    for (int n = 0; n < 1500; ++n) {
        const Point gap = gaps[static_cast<std::size_t>(n) % gaps.size()];
        Line line{Point(left(rng), ys(rng)), Point(right(rng), ys(rng))};
        if (n % 4 != 0) {
            // Through the gap, from one band to the other: from gap - k * v to gap + l * v.
            const Point v(1 + n % 7, rises(rng));
            const int k = (gap.x - kBand / 2) / v.x + 1;
            const int l = (kWidth - kBand / 2 - gap.x) / v.x + 1;
            line = {Point(gap.x - k * v.x, gap.y - k * v.y),
                    Point(gap.x + l * v.x, gap.y + l * v.y)};
        }
        if (n % 2 == 1) {
            std::swap(line.from, line.to);
        }
        Pixels drawn = covered;
        core::DrawLinePixelByPixel(drawn.Buffer(), line.from, line.to, kPen);
        through += drawn.At(gap) == kPen ? 1 : 0;
        for (const Line& c : covering) {
            coverage.Add(c.from, c.to);
        }
        coverage.Add(line.from, line.to);
        Pixels painted(kWidth, kHeight);
        coverage.PaintOnto(painted.Buffer(), kPen);
        ASSERT_EQ(painted.FirstDifference(drawn), "")
            << "line " << line.from.x << ',' << line.from.y << " -> " << line.to.x << ','
            << line.to.y;
    }
    EXPECT_GT(through, 800);
}

// Figures traced over and over, the same long lines again and again: a grid with two-pixel gaps
// and fine parallel lines, whose ground never fills up. The same figure is painted twice running
// on one coverage, and again after a discard: each paint must start from nothing, lines already
// seen before it included; and the parallel lines alone are more lines than the coverage keeps
// track of at once.
TEST(LineCoverage, FiguresTracedOverAndOverPaintWhatDrawingPaints) {
    constexpr int kWidth = 200;
    constexpr int kHeight = 150;
    std::vector<Line> grid;
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = 0; y < kHeight; y += 3) {
            grid.push_back(pass % 2 == 0 ? Line{{0, y}, {kWidth - 1, y}}
                                         : Line{{kWidth - 1, y}, {0, y}});
        }
        for (int x = 1; x < kWidth; x += 3) {
            grid.push_back({{x, -5}, {x + pass, kHeight + 5}});
        }
    }
    std::vector<Line> parallel;
    for (int pass = 0; pass < 3; ++pass) {
        for (int c = -200; c < kHeight + 100; c += 2) {
            for (const int slope : {2, 3, -2}) {
                parallel.push_back({{-10, c}, {kWidth + 10, c + (kWidth + 20) / slope}});
            }
        }
    }
    core::LineCoverage coverage;
    coverage.Reset(kWidth, kHeight);
    for (const std::vector<Line>* figure : {&grid, &parallel}) {
        ExpectSameAsDrawn(coverage, kWidth, kHeight, *figure);
        ExpectSameAsDrawn(coverage, kWidth, kHeight, *figure);
        for (const Line& line : *figure) {
            coverage.Add(line.from, line.to);
        }
        coverage.Discard();
        EXPECT_GT(ExpectSameAsDrawn(coverage, kWidth, kHeight, *figure), kWidth * kHeight / 3);
    }
}

// Lines still being marked when the coverage is discarded, resized or destroyed: nothing of them
// may reach a later paint, and nothing may be lost of the lines after them.
TEST(LineCoverage, LinesInFlightAreDiscardedResizedOrDestroyed) {
    std::mt19937_64 rng(4);
    core::LineCoverage coverage;
    coverage.Reset(300, 200);
    for (int round = 0; round < 3; ++round) {
        for (const Line& line : RandomLines(rng, 6000, 300, 200, 40)) {
            coverage.Add(line.from, line.to);
        }
        coverage.Discard();
        ExpectSameAsDrawn(coverage, 300, 200, RandomLines(rng, 3000 * round + 1, 300, 200, 10));
    }
    for (const Line& line : RandomLines(rng, 6000, 300, 200, 40)) {
        coverage.Add(line.from, line.to);
    }
    coverage.Reset(170, 230);
    ExpectSameAsDrawn(coverage, 170, 230, RandomLines(rng, 5000, 170, 230, 10));
    {
        core::LineCoverage gone;
        gone.Reset(300, 200);
        for (const Line& line : RandomLines(rng, 8000, 300, 200, 40)) {
            gone.Add(line.from, line.to);
        }
    }
}

// A caller that pauses between batches for longer than a worker awaits the next one: each pause
// ends the worker's task, so the batches after it are marked by a task posted anew, and by the
// calling thread at the paint.
TEST(LineCoverage, BatchesAfterTheCallersPausesPaintWhatDrawingPaints) {
    std::mt19937_64 rng(11);
    core::LineCoverage coverage;
    coverage.Reset(300, 200);
    Pixels batched(300, 200);
    Pixels drawn(300, 200);
    for (int round = 0; round < 4; ++round) {
        for (const Line& line : RandomLines(rng, 1500 + 7 * round, 300, 200, 10)) {
            coverage.Add(line.from, line.to);
            core::DrawLinePixelByPixel(drawn.Buffer(), line.from, line.to, kPen);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    coverage.PaintOnto(batched.Buffer(), kPen);
    EXPECT_EQ(batched.FirstDifference(drawn), "");
    EXPECT_GT(drawn.Painted(), 300 * 200 / 2);
}

TEST(LineCoverage, DiscardForgetsTheLinesAndResizingStartsEmpty) {
    core::LineCoverage coverage;
    coverage.Reset(90, 80);
    std::mt19937_64 rng(7);
    for (const Line& line : RandomLines(rng, 200, 90, 80, 20)) {
        coverage.Add(line.from, line.to);
    }
    EXPECT_FALSE(coverage.Empty());
    coverage.Discard();
    EXPECT_TRUE(coverage.Empty());
    ExpectSameAsDrawn(coverage, 90, 80, {{{3, 4}, {80, 70}}});

    for (const Line& line : RandomLines(rng, 50, 90, 80, 0)) {
        coverage.Add(line.from, line.to);
    }
    coverage.Reset(70, 100);
    EXPECT_TRUE(coverage.Empty());
    EXPECT_FALSE(coverage.Fits(90, 80));
    ExpectSameAsDrawn(coverage, 70, 100, RandomLines(rng, 100, 70, 100, 10));
}

TEST(LineCoverage, EmptyBuffersPaintNothing) {
    for (const auto& [width, height] : {std::pair{0, 0}, std::pair{0, 9}, std::pair{9, 0}}) {
        core::LineCoverage coverage;
        coverage.Reset(width, height);
        coverage.Add(Point(-3, -3), Point(20, 20));
        EXPECT_TRUE(coverage.Empty());
        coverage.PaintOnto(core::PixelBuffer{nullptr, width, height, width}, kPen);
    }
}

} // namespace
