// TurnPoint over a million points of the 607 x 524 surface, beside the rotation-matrix turn a Qt
// programmer would write, and beside the step-by-step arithmetic with nothing precomputed.
#include "TurnPointReference.h"
#include "uMain.h"

#include <QPoint>
#include <QTransform>
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

using ui::TPoint;

namespace {

// The integer halves of the surface: 607 / 2 is 303 and 524 / 2 is 262.
constexpr TPoint Centre(303, 262);

const std::vector<TPoint>& Points() {
    // Built once, on the first call, and from a fixed seed, so the benchmarks all turn the same
    // points. The distributions include both bounds, which keeps x in 0..606 and y in 0..523.
    static const std::vector<TPoint> points = [] {
        std::mt19937 random(1);
        std::uniform_int_distribution<int> x(0, 606);
        std::uniform_int_distribution<int> y(0, 523);
        std::vector<TPoint> result(1000000);
        for (TPoint& p : result) {
            p = TPoint(x(random), y(random));
        }
        return result;
    }();
    return points;
}

// Each iteration turns every point by the next angle of 0..360.
template <typename Turn> void TurnAll(benchmark::State& state, Turn turn) {
    const std::vector<TPoint>& points = Points();
    // Allocated before the timed loop and overwritten by each pass, so the timing holds no
    // allocation.
    std::vector<TPoint> turned(points.size());
    int angle = 0;
    for (auto _ : state) {
        turn(angle, points, turned);
        benchmark::DoNotOptimize(turned.data());
        benchmark::ClobberMemory();
        // Both 0 and 360 are turned, so a full cycle is 361 passes.
        angle = angle == 360 ? 0 : angle + 1;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}

void BM_RotationMatrix(benchmark::State& state) {
    TurnAll(state, [](int angle, const std::vector<TPoint>& in, std::vector<TPoint>& out) {
        // Sine and cosine depend on the angle alone, so one pair serves the whole pass.
        const double radians = angle * 3.14159265358979323846 / 180;
        const double c = std::cos(radians);
        const double s = std::sin(radians);
        for (std::size_t i = 0; i < in.size(); ++i) {
            const double dx = in[i].x - Centre.x;
            const double dy = in[i].y - Centre.y;
            // The cast drops the fraction: at 30 degrees the point (313, 262) has dx = 10 and dy =
            // 0, and x = 303 + 8.66 becomes 311.
            out[i] = TPoint(static_cast<int>(Centre.x + dx * c - dy * s),
                            static_cast<int>(Centre.y + dx * s + dy * c));
        }
    });
}
BENCHMARK(BM_RotationMatrix)->Unit(benchmark::kMillisecond);

// The same turn through QTransform, mapping each point (rounded to the nearest pixel).
void BM_QTransform(benchmark::State& state) {
    TurnAll(state, [](int angle, const std::vector<TPoint>& in, std::vector<TPoint>& out) {
        QTransform transform;
        // QTransform applies the last call to a point first: the centre moves to the origin, the
        // point is rotated there, then moved back. Swapping the two translations would turn about
        // another point.
        transform.translate(Centre.x, Centre.y).rotate(angle).translate(-Centre.x, -Centre.y);
        for (std::size_t i = 0; i < in.size(); ++i) {
            const QPoint mapped = transform.map(QPoint(in[i].x, in[i].y));
            out[i] = TPoint(mapped.x(), mapped.y());
        }
    });
}
BENCHMARK(BM_QTransform)->Unit(benchmark::kMillisecond);

void BM_TurnPoint(benchmark::State& state) {
    TurnAll(state, [](int angle, const std::vector<TPoint>& in, std::vector<TPoint>& out) {
        for (std::size_t i = 0; i < in.size(); ++i) {
            // The angle goes in with every point, while the matrix versions prepare theirs once
            // per pass.
            out[i] = TurnPoint(angle, in[i], Centre);
        }
    });
}
BENCHMARK(BM_TurnPoint)->Unit(benchmark::kMillisecond);

void BM_StepByStep(benchmark::State& state) {
    TurnAll(state, [](int angle, const std::vector<TPoint>& in, std::vector<TPoint>& out) {
        for (std::size_t i = 0; i < in.size(); ++i) {
            out[i] = TurnPointReference(angle, in[i], Centre);
        }
    });
}
BENCHMARK(BM_StepByStep)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
