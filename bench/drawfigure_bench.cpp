// The main window's redraw and its point columns at scale, on Qt's offscreen platform:
// - DrawFigure on the real form's columns, beside the pipeline a Qt programmer would write for the
//   same picture (QVector<QPoint>, a QTransform rotation, QPainter::drawPolyline on a QImage), with
//   the cost per point and the ratio of the two printed at the end of the run;
// - reading the columns back as DrawFigure does, from views of the lists' storage, beside the same
//   reading through a copy of each item;
// - appending a million points to the columns the way the click handler does, with the peak
//   resident memory it costs.
#include "Application.h"
#include "SpreadPoints.h"
#include "uMain.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QTransform>
#include <QVector>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <sys/resource.h>

using ui::IntToStr;
using ui::TPoint;

namespace {

using bench::SpreadPoints;
using bench::SurfaceHeight;
using bench::SurfaceWidth;

void FillColumns(const std::vector<TPoint>& points) {
    Form1->lbX->Clear();
    Form1->lbY->Clear();
    for (const TPoint& p : points) {
        Form1->lbX->Items()->Add(IntToStr(p.x));
        Form1->lbY->Items()->Add(IntToStr(p.y));
    }
    QCoreApplication::processEvents();
}

// The peak resident size with the empty window shown, before any benchmark ran.
long emptyWindowKiB = 0;

// Seconds per point, as a counter beside the time.
void PerPoint(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetLabel("items = points");
    state.counters["per_point"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

long PeakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One million clicks' worth of appends, then the event loop turn in which the list boxes take
// them in. Runs first, so the peak resident size it reports (above the empty window's, counting
// the million points' own input vector of 8 MB too) is its own.
void BM_AppendMillionPoints(benchmark::State& state) {
    const std::vector<TPoint> points = SpreadPoints(1000000);
    for (auto _ : state) {
        for (const TPoint& p : points) {
            Form1->lbX->Items()->Add(IntToStr(p.x));
            Form1->lbY->Items()->Add(IntToStr(p.y));
        }
        QCoreApplication::processEvents();
        state.PauseTiming();
        state.counters["peak_bytes_per_point"] =
            static_cast<double>(PeakResidentKiB() - emptyWindowKiB) * 1024.0 / 1e6;
        Form1->lbX->Clear();
        Form1->lbY->Clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AppendMillionPoints)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DrawFigure(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    FillColumns(SpreadPoints(count));
    ui::TBitmap* bitmap = Form1->img->Picture()->Bitmap();
    ui::TCanvas* canvas = bitmap->Canvas();
    int angle = 0;
    for (auto _ : state) {
        Form1->DrawFigure(canvas, angle);
        // The pixels as the screen takes them: every line written.
        benchmark::DoNotOptimize(bitmap->Pixels().pixels);
        benchmark::ClobberMemory();
        angle = angle == 360 ? 0 : angle + 1;
    }
    PerPoint(state);
    Form1->lbX->Clear();
    Form1->lbY->Clear();
}
BENCHMARK(BM_DrawFigure)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// The columns read back and converted in DrawFigure's order (Y, then X), with nothing drawn, each
// item through `convert`.
template <class Convert> void ReadColumns(benchmark::State& state, Convert convert) {
    FillColumns(SpreadPoints(static_cast<std::size_t>(state.range(0))));
    const ui::TStrings& xs = *Form1->lbX->Items();
    const ui::TStrings& ys = *Form1->lbY->Items();
    for (auto _ : state) {
        long sum = 0;
        for (int i = 0; i < xs.Count(); ++i) {
            sum += convert(ys, i);
            sum += convert(xs, i);
        }
        benchmark::DoNotOptimize(sum);
    }
    PerPoint(state);
}

// As DrawFigure reads them: views of the lists' own storage.
void BM_ReadColumns(benchmark::State& state) {
    ReadColumns(state,
                [](const ui::TStrings& items, int i) { return ui::StrToInt(items.View(i)); });
}
BENCHMARK(BM_ReadColumns)->Arg(100000)->Unit(benchmark::kMillisecond);

// The baseline: a String copy of each item.
void BM_ReadColumnsCopied(benchmark::State& state) {
    ReadColumns(state,
                [](const ui::TStrings& items, int i) { return ui::StrToInt(items.Strings(i)); });
}
BENCHMARK(BM_ReadColumnsCopied)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_QtPipeline(benchmark::State& state) {
    const std::vector<TPoint> spread = SpreadPoints(static_cast<std::size_t>(state.range(0)));
    QVector<QPoint> points;
    for (const TPoint& p : spread) {
        points.append(QPoint(p.x, p.y));
    }
    QImage surface(SurfaceWidth, SurfaceHeight, QImage::Format_RGB32);
    QPen pen(Qt::black, 0);
    pen.setCosmetic(true);
    int angle = 0;
    for (auto _ : state) {
        surface.fill(Qt::white);
        QTransform turn;
        turn.translate(SurfaceWidth / 2, SurfaceHeight / 2)
            .rotate(angle)
            .translate(-(SurfaceWidth / 2), -(SurfaceHeight / 2));
        const QPolygon turned = turn.map(QPolygon(points));
        QPainter painter(&surface);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(pen);
        painter.drawPolyline(turned);
        painter.end();
        benchmark::DoNotOptimize(surface.constBits());
        angle = angle == 360 ? 0 : angle + 1;
    }
    PerPoint(state);
}
BENCHMARK(BM_QtPipeline)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// The console output, followed by the figures each benchmark is there to give: DrawFigure's cost
// per point and its ratio to the Qt pipeline at the same size, and the reading of the columns
// against its copying baseline, all from this run. Each takes the median of the repetitions when
// there are several.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Only the benchmarks over a number of points take part.
            if (run.error_occurred || run.run_name.args.empty()) {
                continue;
            }
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) {
                continue;
            }
            const double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            Measured& measured = times_[run.run_name.function_name][std::stol(run.run_name.args)];
            if (median) {
                measured.median = seconds;
            } else {
                measured.runs.push_back(seconds);
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        GetOutputStream().flush();
        std::FILE* out = stdout;
        std::fprintf(out, "\nIn this run (median real time):\n");
        std::fprintf(out, "%10s %14s %12s %14s %22s\n", "points", "DrawFigure", "per point",
                     "QtPipeline", "DrawFigure/QtPipeline");
        for (const auto& [points, drawn] : times_["BM_DrawFigure"]) {
            const double draw = drawn.Seconds();
            const double perPoint = draw / static_cast<double>(points);
            const auto qt = times_["BM_QtPipeline"].find(points);
            if (qt == times_["BM_QtPipeline"].end()) {
                std::fprintf(out, "%10ld %11.3f ms %9.3f µs\n", points, draw * 1e3, perPoint * 1e6);
                continue;
            }
            std::fprintf(out, "%10ld %11.3f ms %9.3f µs %11.3f ms %22.3f\n", points, draw * 1e3,
                         perPoint * 1e6, qt->second.Seconds() * 1e3, draw / qt->second.Seconds());
        }
        for (const auto& [points, read] : times_["BM_ReadColumns"]) {
            const auto copied = times_["BM_ReadColumnsCopied"].find(points);
            if (copied != times_["BM_ReadColumnsCopied"].end()) {
                std::fprintf(out, "reading %ld points: %.3f ms from views, %.3f ms copied, %.3f\n",
                             points, read.Seconds() * 1e3, copied->second.Seconds() * 1e3,
                             read.Seconds() / copied->second.Seconds());
            }
        }
    }

private:
    struct Measured {
        double median = -1;
        std::vector<double> runs;

        double Seconds() const {
            if (median >= 0 || runs.empty()) {
                return median;
            }
            std::vector<double> sorted = runs;
            std::sort(sorted.begin(), sorted.end());
            return sorted[sorted.size() / 2];
        }
    };
    // By benchmark, then by argument (the number of points).
    std::map<std::string, std::map<long, Measured>> times_;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    {
        ui::TApplication application(nullptr);
        ui::Application = &application;
        ui::Application->Initialize();
        ui::Application->CreateForm(Form1);
        Form1->Show();
        QCoreApplication::processEvents();
        emptyWindowKiB = PeakResidentKiB();

        benchmark::Initialize(&argc, argv);
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        ui::Application = nullptr;
    }
    return 0;
}
