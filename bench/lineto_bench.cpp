// LineTo beside QPainter's aliased cosmetic pen, on a surface the size of the drawing area.
#include "Canvas.h"
#include "Raster.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 607;
constexpr int kHeight = 524;

// A random polyline of n points over the surface, seeded by n.
const std::vector<QPoint>& Polyline(int n) {
    static std::map<int, std::vector<QPoint>> polylines;
    std::vector<QPoint>& points = polylines[n];
    if (points.empty()) {
        std::mt19937 rng(12345 + n);
        std::uniform_int_distribution<int> xs(0, kWidth - 1);
        std::uniform_int_distribution<int> ys(0, kHeight - 1);
        points.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            points.emplace_back(xs(rng), ys(rng));
        }
    }
    return points;
}

// The offset of every pixel the polyline writes, in drawing order: what the plain-store
// baseline writes, and how many pixels a drawing writes. Step i of a segment lies i along its
// major axis and i * rise / steps along the other, rounded to nearest, halves toward the smaller
// coordinate (the polyline lies wholly inside the surface, so nothing is clipped).
const std::vector<std::uint32_t>& PolylineOffsets(int n) {
    static std::map<int, std::vector<std::uint32_t>> offsets;
    std::vector<std::uint32_t>& result = offsets[n];
    if (result.empty()) {
        const std::vector<QPoint>& points = Polyline(n);
        for (std::size_t i = 1; i < points.size(); ++i) {
            const QPoint from = points[i - 1];
            const QPoint delta = points[i] - from;
            const bool xMajor = std::abs(delta.x()) >= std::abs(delta.y());
            const std::int64_t steps = std::max(std::abs(delta.x()), std::abs(delta.y()));
            const std::int64_t minorDelta = xMajor ? delta.y() : delta.x();
            const int majorDir = (xMajor ? delta.x() : delta.y()) < 0 ? -1 : 1;
            const int minorDir = minorDelta < 0 ? -1 : 1;
            const std::int64_t bias = minorDir > 0 ? steps - 1 : steps;
            for (std::int64_t step = 0; step < steps; ++step) {
                const std::int64_t k = (2 * step * std::abs(minorDelta) + bias) / (2 * steps);
                const std::int64_t major = (xMajor ? from.x() : from.y()) + majorDir * step;
                const std::int64_t minor = (xMajor ? from.y() : from.x()) + minorDir * k;
                const std::int64_t x = xMajor ? major : minor;
                const std::int64_t y = xMajor ? minor : major;
                result.push_back(static_cast<std::uint32_t>(y * kWidth + x));
            }
        }
    }
    return result;
}

void SetUpBitmap(ui::TBitmap& bitmap) {
    bitmap.SetWidth(kWidth);
    bitmap.SetHeight(kHeight);
}

void ReportPixels(benchmark::State& state, int points) {
    const auto pixels = static_cast<double>(PolylineOffsets(points).size());
    state.counters["pixels"] = pixels;
    state.counters["ns_per_pixel"] =
        benchmark::Counter(pixels * static_cast<double>(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * (points - 1));
}

// The canvas along the polyline: one LineTo per segment, rows of shallow lines as runs.
void BM_LineTo_Polyline(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<QPoint>& points = Polyline(n);
    ui::TBitmap bitmap;
    SetUpBitmap(bitmap);
    ui::TCanvas& canvas = *bitmap.Canvas();
    for (auto _ : state) {
        canvas.MoveTo(points[0].x(), points[0].y());
        for (std::size_t i = 1; i < points.size(); ++i) {
            canvas.LineTo(points[i].x(), points[i].y());
        }
        benchmark::DoNotOptimize(bitmap.Pixels().pixels);
        benchmark::ClobberMemory();
    }
    ReportPixels(state, n);
}
BENCHMARK(BM_LineTo_Polyline)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Baseline: the same pixels, written as plain 4-byte stores from a list of their offsets.
void BM_PlainStores_Polyline(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<std::uint32_t>& offsets = PolylineOffsets(n);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight, 0xFFFFFFFF);
    for (auto _ : state) {
        std::uint32_t* const base = pixels.data();
        for (const std::uint32_t offset : offsets) {
            base[offset] = 0xFF000000;
        }
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    ReportPixels(state, n);
}
BENCHMARK(BM_PlainStores_Polyline)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The one-pixel-at-a-time walk that the runs replaced, for the ratio.
void BM_PixelWalk_Polyline(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<QPoint>& points = Polyline(n);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight, 0xFFFFFFFF);
    const core::PixelBuffer buffer{pixels.data(), kWidth, kHeight, kWidth};
    for (auto _ : state) {
        for (std::size_t i = 1; i < points.size(); ++i) {
            core::DrawLinePixelByPixel(buffer, {points[i - 1].x(), points[i - 1].y()},
                                       {points[i].x(), points[i].y()}, 0xFF000000);
        }
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    ReportPixels(state, n);
}
BENCHMARK(BM_PixelWalk_Polyline)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

QPen AliasedCosmeticPen() {
    QPen pen(Qt::black, 0);
    pen.setCosmetic(true);
    return pen;
}

void BM_QPainter_DrawPolyline(benchmark::State& state) {
    const std::vector<QPoint>& points = Polyline(10'000);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(AliasedCosmeticPen());
    for (auto _ : state) {
        painter.drawPolyline(points.data(), static_cast<int>(points.size()));
        benchmark::DoNotOptimize(image.constBits());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (10'000 - 1));
}
BENCHMARK(BM_QPainter_DrawPolyline);

void BM_QPainter_DrawLines(benchmark::State& state) {
    const std::vector<QPoint>& points = Polyline(10'000);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(AliasedCosmeticPen());
    for (auto _ : state) {
        for (std::size_t i = 1; i < points.size(); ++i) {
            painter.drawLine(points[i - 1], points[i]);
        }
        benchmark::DoNotOptimize(image.constBits());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (10'000 - 1));
}
BENCHMARK(BM_QPainter_DrawLines);

// A line a billion pixels each way must cost what its visible part costs.
void BM_LineTo_Single(benchmark::State& state, QPoint from, QPoint to) {
    ui::TBitmap bitmap;
    SetUpBitmap(bitmap);
    ui::TCanvas& canvas = *bitmap.Canvas();
    for (auto _ : state) {
        canvas.MoveTo(from.x(), from.y());
        canvas.LineTo(to.x(), to.y());
        benchmark::DoNotOptimize(bitmap.Pixels().pixels);
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(BM_LineTo_Single, Far, QPoint(-1'000'000'000, 5), QPoint(1'000'000'000, 7));
BENCHMARK_CAPTURE(BM_LineTo_Single, Across, QPoint(0, 5), QPoint(kWidth, 7));

} // namespace

BENCHMARK_MAIN();
