// Quorvel as it ships in the browser (the same libraries and window, the web backend's event
// loop), with one addition for measuring it from outside: the page's address asks for N points
// (?points=N, 100,000 if it does not say), and N - 1 spread points go straight into the columns at
// start-up, the way the click handler stores them, without the N - 1 redraws clicking them in
// would cost; the first real click then adds the N-th and draws them all. What the tool measures
// (held-key-frames.mjs) it reads from the page: the edit box's echo of each step and the canvas's
// frames.
#include "Application.h"
#include "SpreadPoints.h"
#include "WinMain.h"
#include "uMain.h"

#include <emscripten.h>

using ui::Application;
using ui::IntToStr;

namespace {

// clang-format off
EM_JS(int, PointsAsked, (), {
    var asked = Number(new URLSearchParams(location.search).get('points'));
    return asked > 0 ? asked : 100000;
});
// clang-format on

} // namespace

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    Application->Initialize();
    Application->CreateForm(Form1);
    const std::vector<ui::TPoint> points = bench::SpreadPoints(PointsAsked() - 1);
    for (const ui::TPoint& p : points) {
        Form1->lbX->Items()->Add(IntToStr(p.x));
        Form1->lbY->Items()->Add(IntToStr(p.y));
    }
    Application->Run();
    return 0;
}
