// The Qt backend built without X11: no window system of its own to watch. Wayland compositors
// and other platforms close the window through the ordinary close event.
#include "QtApplication.h"
#include "QtPeers_p.h"

namespace ui::qt {

void OpeningBoxHasTheKeyboard(QWidget&) {}

void OpeningBoxClosed() {}

bool ReleasedOverAnotherWindow(const QWindow&, const QMouseEvent&) {
    return false;
}

void ShowEmptyTitle(QWidget&) {}

bool RepeatsAKeyHeldDown(const QKeyEvent&) {
    return false;
}

void BeforeApplication() {}

void DeliverEventsInOrder() {}

void EndWithTheWindowSystem() {}

} // namespace ui::qt
