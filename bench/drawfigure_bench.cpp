// The main window's redraw and its point columns at scale, on Qt's offscreen platform:
// - DrawFigure on the real form's columns, beside the pipeline a Qt programmer would write for the
//   same picture (QVector<QPoint>, a QTransform rotation, QPainter::drawPolyline on a QImage);
// - appending a million points to the columns the way the click handler does, with the peak
//   resident memory it costs.
#include "Window.h"
#include "uMain.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QTransform>
#include <QVector>
#include <benchmark/benchmark.h>

#include <random>
#include <sys/resource.h>

using ui::IntToStr;
using ui::TPoint;

namespace {

constexpr int SurfaceWidth = 607;
constexpr int SurfaceHeight = 524;

std::vector<TPoint> SpreadPoints(std::size_t count) {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> x(0, SurfaceWidth - 1);
    std::uniform_int_distribution<int> y(0, SurfaceHeight - 1);
    std::vector<TPoint> points(count);
    for (TPoint& p : points) {
        p = TPoint(x(random), y(random));
    }
    return points;
}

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
    ui::TCanvas* canvas = Form1->img->Picture()->Bitmap()->Canvas();
    int angle = 0;
    for (auto _ : state) {
        Form1->DrawFigure(canvas, angle);
        benchmark::ClobberMemory();
        angle = angle == 360 ? 0 : angle + 1;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetLabel("items = points");
    Form1->lbX->Clear();
    Form1->lbY->Clear();
}
BENCHMARK(BM_DrawFigure)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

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
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QtPipeline)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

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
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        ui::Application = nullptr;
    }
    return 0;
}
