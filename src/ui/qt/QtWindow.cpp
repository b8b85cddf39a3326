// What every peer of the Qt backend shares: the widget behind it, and the colours of the layer as
// the widgets paint them.
#include "QtPeers_p.h"
#include "QtTesting.h"

#include <QApplication>
#include <QPalette>

namespace ui::qt {

QColor ToQColor(TColor color) {
    if (IsSystemColor(color)) {
        const QPalette palette = QApplication::palette();
        switch (color) {
        case clBtnFace:
            return palette.color(QPalette::Button);
        case clWindow:
            return palette.color(QPalette::Base);
        case clWindowText:
            return palette.color(QPalette::WindowText);
        default:
            return palette.color(QPalette::WindowText);
        }
    }
    return QColor(static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>(color & 0xFF));
}

void SetPaletteColor(QWidget& widget, QPalette::ColorRole role, TColor color) {
    QPalette palette = widget.palette();
    palette.setColor(role, ToQColor(color));
    widget.setPalette(palette);
}

QWidget& WidgetOfPeer(const backend::ControlPeer& peer) {
    return dynamic_cast<const WidgetHolder&>(peer).Widget();
}

QWidget* WidgetOf(const TControl* control) {
    return control != nullptr ? &WidgetOfPeer(control->Peer()) : nullptr;
}

} // namespace ui::qt
