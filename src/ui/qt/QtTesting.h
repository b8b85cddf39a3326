// The Qt backend as its tests see it: the widget behind a control, the bitmap as a QImage, the
// faces.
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

// Makes the faces the program loads from their files (Wine's "MS Sans Serif") missing, as on a
// system without them, or brings them back; forms made afterwards take the stand-ins.
void HideFaceFiles(bool hidden);

} // namespace ui::qt
