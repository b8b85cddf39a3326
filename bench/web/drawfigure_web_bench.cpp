// DrawFigure in the browser: the program's real form, made by the web backend in a page of
// headless Chromium (run-drawfigure.mjs), its columns filled with the benchmarks' random points,
// and the redraw timed at one angle after another, as the scroll bar turns it. WebAssembly has
// one thread here, so this is the single-threaded redraw; the native figure to set beside it is
// drawfigure_bench's BM_DrawFigure on one core (bench/README.md).
//
// Prints one line a size: "DrawFigure POINTS points: median MS ms, fastest MS ms, over N redraws".
#include "Application.h"
#include "SpreadPoints.h"
#include "WinMain.h"
#include "uMain.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using ui::Application;
using ui::IntToStr;

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    Application->Initialize();
    Application->CreateForm(Form1);
    ui::TCanvas* canvas = Form1->img->Picture()->Bitmap()->Canvas();
    for (const std::size_t count : {10000u, 100000u}) {
        Form1->lbX->Clear();
        Form1->lbY->Clear();
        for (const ui::TPoint& p : bench::SpreadPoints(count)) {
            Form1->lbX->Items()->Add(IntToStr(p.x));
            Form1->lbY->Items()->Add(IntToStr(p.y));
        }
        // A few redraws first, so that the module's code is compiled by the browser's optimising
        // tier before the timing starts.
        for (int angle = 0; angle < 5; ++angle) {
            Form1->DrawFigure(canvas, angle);
        }
        constexpr int redraws = 60;
        std::vector<double> times;
        for (int angle = 0; angle < redraws; ++angle) {
            const auto start = std::chrono::steady_clock::now();
            Form1->DrawFigure(canvas, angle);
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - start;
            times.push_back(took.count());
        }
        std::sort(times.begin(), times.end());
        std::printf("DrawFigure %zu points: median %.3f ms, fastest %.3f ms, over %d redraws\n",
                    count, times[times.size() / 2], times.front(), redraws);
    }
    std::printf("done\n");
    return 0;
}
