// The redraw of each figure family (Figures.h) at every angle the scroll bar gives, beside the
// textbook per-pixel loop on the same points, on Qt's offscreen platform:
// - BM_Redraw/<family>: TForm1::DrawFigure on the real form's columns, then the bitmap's pixels
//   asked for as the screen asks for them;
// - BM_Textbook/<family>: baseline: the same points (from a vector), each turned with TurnPoint
//   and joined by integer stepping, one pixel at a time with a bounds test per pixel, after a
//   white fill.
// Each iteration draws all 361 angles; each angle's time is the median over the iterations. The
// counters give the median over the angles, the worst angle and its time, and the run ends with
// a table of both and their ratios.
//
//   figures_bench [--points N] [--benchmark_filter=...]   (N defaults to 100000)
#include "Application.h"
#include "Figures.h"
#include "Turning.h"
#include "uMain.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using ui::IntToStr;
using ui::TPoint;

namespace {

using bench::SurfaceHeight;
using bench::SurfaceWidth;
using Clock = std::chrono::steady_clock;

constexpr int Angles = 361;
std::size_t pointCount = 100000;

void FillColumns(const std::vector<TPoint>& points) {
    Form1->lbX->Clear();
    Form1->lbY->Clear();
    for (const TPoint& p : points) {
        Form1->lbX->Items()->Add(IntToStr(p.x));
        Form1->lbY->Items()->Add(IntToStr(p.y));
    }
    QCoreApplication::processEvents();
}

// The textbook redraw onto `pixels` (SurfaceWidth x SurfaceHeight, one row after another).
void TextbookRedraw(std::vector<std::uint32_t>& pixels, const std::vector<TPoint>& points,
                    int angle) {
    constexpr std::uint32_t White = 0xFFFFFFFF;
    constexpr std::uint32_t Black = 0xFF000000;
    std::fill(pixels.begin(), pixels.end(), White);
    if (points.size() < 2) {
        return;
    }
    const TPoint centre(SurfaceWidth / 2, SurfaceHeight / 2);
    TPoint from = core::TurnPoint(angle, points[0], centre);
    for (std::size_t i = 1; i < points.size(); ++i) {
        const TPoint to = core::TurnPoint(angle, points[i], centre);
        // Integer stepping along the major axis; the minor coordinate moves when the error
        // passes half a step, ties toward the smaller coordinate.
        const int dx = to.x - from.x;
        const int dy = to.y - from.y;
        const bool xMajor = std::abs(dx) >= std::abs(dy);
        const int steps = std::max(std::abs(dx), std::abs(dy));
        const int rise = xMajor ? std::abs(dy) : std::abs(dx);
        const int sx = dx < 0 ? -1 : 1;
        const int sy = dy < 0 ? -1 : 1;
        const int minorDir = xMajor ? sy : sx;
        int error = minorDir > 0 ? steps - 1 : steps;
        int x = from.x;
        int y = from.y;
        for (int step = 0; step < steps; ++step) {
            if (x >= 0 && x < SurfaceWidth && y >= 0 && y < SurfaceHeight) {
                pixels[static_cast<std::size_t>(y * SurfaceWidth + x)] = Black;
            }
            if (xMajor) {
                x += sx;
            } else {
                y += sy;
            }
            error += 2 * rise;
            if (error >= 2 * steps) {
                error -= 2 * steps;
                if (xMajor) {
                    y += sy;
                } else {
                    x += sx;
                }
            }
        }
        from = to;
    }
}

// Per benchmark, each angle's times over the iterations.
struct AngleTimes {
    std::vector<std::vector<double>> seconds = std::vector<std::vector<double>>(Angles);

    double At(int angle) const {
        std::vector<double> sorted = seconds[static_cast<std::size_t>(angle)];
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
};

struct Summary {
    double median = 0;
    double worst = 0;
    int worstAngle = 0;
};

Summary Summarise(const AngleTimes& times) {
    std::vector<double> each(Angles);
    Summary summary;
    for (int angle = 0; angle < Angles; ++angle) {
        each[static_cast<std::size_t>(angle)] = times.At(angle);
        if (each[static_cast<std::size_t>(angle)] > summary.worst) {
            summary.worst = each[static_cast<std::size_t>(angle)];
            summary.worstAngle = angle;
        }
    }
    std::sort(each.begin(), each.end());
    summary.median = each[each.size() / 2];
    return summary;
}

std::map<std::string, Summary> summaries;

void Report(benchmark::State& state, const std::string& name, const AngleTimes& times) {
    const Summary summary = Summarise(times);
    summaries[name] = summary;
    state.counters["median_ms"] = summary.median * 1e3;
    state.counters["worst_ms"] = summary.worst * 1e3;
    state.counters["worst_angle"] = summary.worstAngle;
}

// Times `draw(angle)` at every angle, once per iteration.
template <class Draw> void EveryAngle(benchmark::State& state, const std::string& name, Draw draw) {
    AngleTimes times;
    for (auto _ : state) {
        for (int angle = 0; angle < Angles; ++angle) {
            const Clock::time_point start = Clock::now();
            draw(angle);
            const Clock::time_point end = Clock::now();
            times.seconds[static_cast<std::size_t>(angle)].push_back(
                std::chrono::duration<double>(end - start).count());
        }
    }
    Report(state, name, times);
}

void BM_Redraw(benchmark::State& state, const bench::Family& family) {
    FillColumns(family.make(pointCount));
    ui::TBitmap* bitmap = Form1->img->Picture()->Bitmap();
    ui::TCanvas* canvas = bitmap->Canvas();
    EveryAngle(state, "Redraw/" + family.name, [&](int angle) {
        Form1->DrawFigure(canvas, angle);
        // The pixels as the screen takes them: every line written.
        benchmark::DoNotOptimize(bitmap->Pixels().pixels);
        benchmark::ClobberMemory();
    });
    Form1->lbX->Clear();
    Form1->lbY->Clear();
}

void BM_Textbook(benchmark::State& state, const bench::Family& family) {
    const std::vector<TPoint> points = family.make(pointCount);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(SurfaceWidth) * SurfaceHeight);
    EveryAngle(state, "Textbook/" + family.name, [&](int angle) {
        TextbookRedraw(pixels, points, angle);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    });
}

// Whether the redraw and the textbook loop give the same picture at a few angles: the two must
// be drawing the same figure for their times to compare.
bool SamePictures(const bench::Family& family) {
    const std::vector<TPoint> points = family.make(pointCount);
    FillColumns(points);
    ui::TBitmap* bitmap = Form1->img->Picture()->Bitmap();
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(SurfaceWidth) * SurfaceHeight);
    bool same = true;
    for (const int angle : {0, 1, 45, 90, 200}) {
        Form1->DrawFigure(bitmap->Canvas(), angle);
        TextbookRedraw(pixels, points, angle);
        const core::PixelBuffer image = bitmap->Pixels();
        for (int y = 0; y < SurfaceHeight; ++y) {
            const std::uint32_t* row = image.Row(y);
            same = same && std::memcmp(row, pixels.data() + y * SurfaceWidth,
                                       SurfaceWidth * sizeof(std::uint32_t)) == 0;
        }
    }
    Form1->lbX->Clear();
    Form1->lbY->Clear();
    return same;
}

void PrintTable() {
    std::printf("\nIn this run, %zu points, every angle 0..360 (each angle's median over the "
                "iterations):\n",
                pointCount);
    std::printf("%-14s %24s %24s %16s %16s\n", "family", "redraw median / worst",
                "textbook median / worst", "median ratio", "worst ratio");
    for (const bench::Family& family : bench::Families()) {
        const auto redraw = summaries.find("Redraw/" + family.name);
        const auto textbook = summaries.find("Textbook/" + family.name);
        if (redraw == summaries.end() || textbook == summaries.end()) {
            continue;
        }
        const Summary& r = redraw->second;
        const Summary& t = textbook->second;
        std::printf("%-14s %8.2f / %6.2f ms (%3d°) %8.2f / %6.2f ms (%3d°) %16.3f %16.3f\n",
                    family.name.c_str(), r.median * 1e3, r.worst * 1e3, r.worstAngle,
                    t.median * 1e3, t.worst * 1e3, t.worstAngle, r.median / t.median,
                    r.worst / t.worst);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // --points N, taken out before Google Benchmark reads the rest.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--points") == 0) {
            pointCount = static_cast<std::size_t>(std::strtoul(argv[i + 1], nullptr, 10));
            std::copy(argv + i + 2, argv + argc + 1, argv + i);
            argc -= 2;
            break;
        }
    }
    QApplication app(argc, argv);
    {
        ui::TApplication application(nullptr);
        ui::Application = &application;
        ui::Application->Initialize();
        ui::Application->CreateForm(Form1);
        Form1->Show();
        QCoreApplication::processEvents();

        for (const bench::Family& family : bench::Families()) {
            benchmark::RegisterBenchmark(("BM_Redraw/" + family.name).c_str(), BM_Redraw, family)
                ->Iterations(3)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("BM_Textbook/" + family.name).c_str(), BM_Textbook,
                                         family)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::Initialize(&argc, argv);
        for (const bench::Family& family : bench::Families()) {
            std::printf("%-14s %s\n", family.name.c_str(),
                        SamePictures(family) ? "same pictures" : "PICTURES DIFFER");
        }
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        PrintTable();
        ui::Application = nullptr;
    }
    return 0;
}
