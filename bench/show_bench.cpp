// What showing the drawing surface costs on the Qt backend, on Qt's offscreen platform.
//
// The image control hands the window system the bitmap's own pixels: a QImage over the same
// memory, drawn by QPainter into the window's back store. Each frame costs that one drawImage and
// nothing more; no copy of the pixels is made first. The benchmarks:
// - BM_PaintImageControl: the real form's image control painting its 607 × 524 surface, through
//   QWidget::render into a back-store-like QImage;
// - BM_DrawOwnedImage: baseline: QPainter::drawImage of a QImage that owns its pixels, into the
//   same target (the least a Qt widget showing an image pays);
// - BM_CopyThenDraw: what a copy per frame would add: the pixels copied into a fresh QImage, then
//   drawn.
#include "Application.h"
#include "QtTesting.h"
#include "uMain.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <benchmark/benchmark.h>

namespace {

QImage Target() {
    QImage target(607, 524, QImage::Format_RGB32);
    target.fill(Qt::gray);
    return target;
}

// A figure on the surface, so that the pixels are not one colour.
void DrawSomething() {
    ui::TCanvas& canvas = *Form1->img->Picture()->Bitmap()->Canvas();
    canvas.FillRect(ui::Rect(0, 0, 607, 524));
    canvas.MoveTo(0, 0);
    for (int i = 0; i < 200; ++i) {
        canvas.LineTo((i * 97) % 607, (i * 61) % 524);
    }
}

void BM_PaintImageControl(benchmark::State& state) {
    DrawSomething();
    QImage target = Target();
    QWidget& image = *ui::qt::WidgetOf(Form1->img);
    for (auto _ : state) {
        image.render(&target, QPoint(), QRegion(0, 0, 607, 524), QWidget::RenderFlags());
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_PaintImageControl)->Unit(benchmark::kMicrosecond);

void BM_DrawOwnedImage(benchmark::State& state) {
    DrawSomething();
    const QImage owned = ui::qt::ImageOf(*Form1->img->Picture()->Bitmap()).copy();
    QImage target = Target();
    for (auto _ : state) {
        QPainter painter(&target);
        painter.drawImage(QPoint(0, 0), owned);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_DrawOwnedImage)->Unit(benchmark::kMicrosecond);

void BM_CopyThenDraw(benchmark::State& state) {
    DrawSomething();
    const ui::TBitmap& bitmap = *Form1->img->Picture()->Bitmap();
    QImage target = Target();
    for (auto _ : state) {
        const QImage copy = ui::qt::ImageOf(bitmap).copy();
        QPainter painter(&target);
        painter.drawImage(QPoint(0, 0), copy);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_CopyThenDraw)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ui::TApplication application(nullptr);
    ui::Application = &application;
    ui::Application->Initialize();
    ui::Application->CreateForm(Form1);
    Form1->Show();
    QCoreApplication::processEvents();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ui::Application = nullptr;
    return 0;
}
