// The turning arithmetic written out step by step, with nothing precomputed: the yardstick the
// fast TurnPoint is held to. Valid wherever the sum of squares fits in 32 bits.
#pragma once

#include "Types.h"

#include <cmath>

inline ui::TPoint TurnPointReference(int angle, ui::TPoint point, ui::TPoint centre) {
    // 1. Offsets as integers, held as doubles.
    const int ix = point.x - centre.x;
    const int iy = point.y - centre.y;
    const double dx = ix;
    const double dy = iy;
    // 2. Slope, 0 on the vertical.
    const double slope = dx == 0 ? 0 : dy / dx;
    // 3. Base angle in degrees.
    const double base = static_cast<double>(atanl(slope) * 57.295777937149161736L);
    // 4. Quadrant offset.
    int q = 0;
    if (centre.x >= point.x && centre.y < point.y) {
        q = 90;
    }
    if (centre.x > point.x && centre.y >= point.y) {
        q = 180;
    }
    if (centre.x <= point.x && centre.y > point.y) {
        q = 270;
    }
    // 5. Polar angle.
    const double polar = base >= 0 ? static_cast<double>(q + static_cast<long double>(base))
                                   : static_cast<double>((90.0L + base) + q);
    // 6. Turned whole-degree angle.
    int t = static_cast<int>(static_cast<long double>(angle) + polar);
    t = t % 360;
    // 7. Whole-pixel radius.
    const int r = static_cast<int>(sqrtl(ix * ix + iy * iy));
    // 8. Back to the grid.
    const long double c = cosl(t * 0.017453293);
    const long double s = sinl(t * 0.017453293);
    return ui::TPoint(static_cast<int>(c * r + centre.x), static_cast<int>(s * r + centre.y));
}
