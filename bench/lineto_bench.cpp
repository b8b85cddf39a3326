// LineTo beside QPainter's aliased cosmetic pen, on a surface the size of the drawing area.
#include "Canvas.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int kWidth = 607;
constexpr int kHeight = 524;
constexpr int kPoints = 10'000;

const std::vector<QPoint>& Polyline() {
    static const std::vector<QPoint> points = [] {
        std::mt19937 rng(12345);
        std::uniform_int_distribution<int> xs(0, kWidth - 1);
        std::uniform_int_distribution<int> ys(0, kHeight - 1);
        std::vector<QPoint> result;
        result.reserve(kPoints);
        for (int i = 0; i < kPoints; ++i) {
            result.emplace_back(xs(rng), ys(rng));
        }
        return result;
    }();
    return points;
}

void SetUpBitmap(ui::TBitmap& bitmap) {
    bitmap.SetWidth(kWidth);
    bitmap.SetHeight(kHeight);
}

void BM_LineTo_Polyline(benchmark::State& state) {
    const std::vector<QPoint>& points = Polyline();
    ui::TBitmap bitmap;
    SetUpBitmap(bitmap);
    ui::TCanvas& canvas = *bitmap.Canvas();
    for (auto _ : state) {
        canvas.MoveTo(points[0].x(), points[0].y());
        for (std::size_t i = 1; i < points.size(); ++i) {
            canvas.LineTo(points[i].x(), points[i].y());
        }
        benchmark::DoNotOptimize(bitmap.Image().constBits());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (kPoints - 1));
}
BENCHMARK(BM_LineTo_Polyline);

QPen AliasedCosmeticPen() {
    QPen pen(Qt::black, 0);
    pen.setCosmetic(true);
    return pen;
}

void BM_QPainter_DrawPolyline(benchmark::State& state) {
    const std::vector<QPoint>& points = Polyline();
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
    state.SetItemsProcessed(state.iterations() * (kPoints - 1));
}
BENCHMARK(BM_QPainter_DrawPolyline);

void BM_QPainter_DrawLines(benchmark::State& state) {
    const std::vector<QPoint>& points = Polyline();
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
    state.SetItemsProcessed(state.iterations() * (kPoints - 1));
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
        benchmark::DoNotOptimize(bitmap.Image().constBits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(BM_LineTo_Single, Far, QPoint(-1'000'000'000, 5), QPoint(1'000'000'000, 7));
BENCHMARK_CAPTURE(BM_LineTo_Single, Across, QPoint(0, 5), QPoint(kWidth, 7));

} // namespace

BENCHMARK_MAIN();
