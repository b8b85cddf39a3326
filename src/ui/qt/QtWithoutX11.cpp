// The Qt backend built without X11: no window system of its own to watch. Wayland compositors
// and other platforms close the window through the ordinary close event.
#include "QtApplication.h"
#include "QtPeers_p.h"

namespace ui::qt {

void OpeningBoxHasTheKeyboard(QWidget&) {}

void OpeningBoxClosed() {}

void ShowEmptyTitle(QWidget&) {}

void BeforeApplication() {}

void EndWithTheWindowSystem() {}

} // namespace ui::qt
