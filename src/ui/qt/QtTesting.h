// The Qt backend as its tests see it: the widget behind a control, the bitmap as a QImage, the
// frame clock.
#pragma once

#include "Canvas.h"
#include "Component.h"

#include <QImage>
#include <QWidget>

#include <chrono>
#include <functional>

namespace ui::qt {

// The widget that shows control.
QWidget* WidgetOf(const TControl* control);
inline QWidget* WidgetOf(const TControl& control) {
    return WidgetOf(&control);
}

// The bitmap's pixels (every line drawn so far written) as a QImage over the same memory, which
// writes through to them.
QImage ImageOf(const TBitmap& bitmap);

// The clock that paces the images' frames while input keeps arriving. Tests put their own in
// its place; an empty one brings the steady clock back. Returns the clock replaced.
using FrameClock = std::function<std::chrono::steady_clock::time_point()>;
FrameClock SetFrameClock(FrameClock clock);

// Makes the faces the program loads from their files (Wine's "MS Sans Serif") missing, as on a
// system without them, or brings them back; forms made afterwards take the stand-ins.
void HideFaceFiles(bool hidden);

} // namespace ui::qt
