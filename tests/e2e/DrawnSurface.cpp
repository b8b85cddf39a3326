/*
 * Replays clicks on an in-memory bitmap: the points are turned about the surface's centre, joined
 * by lines in click order, and the pixels read back row by row.
 */
#include "DrawnSurface.h"

#include "uMain.h"

namespace e2e {

std::vector<std::uint32_t> DrawnSurface(const std::vector<ImagePoint>& points, int angle) {
    ui::TBitmap bitmap;
    bitmap.SetWidth(SurfaceWidth);
    bitmap.SetHeight(SurfaceHeight);
    ui::TCanvas& canvas = *bitmap.Canvas();
    canvas.FillRect(ui::Rect(0, 0, SurfaceWidth, SurfaceHeight));
    // Integer division puts the centre at (303, 262) for a 607 x 524 surface.
    const ui::TPoint centre(SurfaceWidth / 2, SurfaceHeight / 2);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const ui::TPoint p = TurnPoint(angle, ui::TPoint(points[i].x, points[i].y), centre);
        if (i == 0) {
            canvas.MoveTo(p.x, p.y);
        } else {
            canvas.LineTo(p.x, p.y);
        }
    }
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < SurfaceHeight; ++y) {
        for (int x = 0; x < SurfaceWidth; ++x) {
            // The mask clears the top byte, as Capture does for screen pixels.
            pixels.push_back(bitmap.Pixels().Row(y)[x] & 0xFFFFFFu);
        }
    }
    return pixels;
}

} // namespace e2e
