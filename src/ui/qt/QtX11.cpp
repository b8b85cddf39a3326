// What the Qt backend does on X11 alone: the end of the program when the X server takes the main
// window away. This is the one file of the layer that speaks to X directly.
#include "QtApplication.h"

#include "QtTesting.h"
#include "Window.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace ui::qt {

namespace {

// Sees the X server's notice that a window was destroyed; the main form's means the end.
class DestroyWatcher : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY) {
            return false;
        }
        const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
        if (Application != nullptr && Application->MainForm() != nullptr) {
            TForm& form = *Application->MainForm();
            const QWindow* window = WidgetOf(form)->windowHandle();
            if (window != nullptr && window->handle() != nullptr &&
                window->winId() == destroyed->window) {
                form.DestroyedByWindowSystem();
            }
        }
        return false;
    }
};

xcb_connection_t* X11Connection() {
    // After the application object is gone, the program is ending the ordinary way.
    if (qApp == nullptr) {
        return nullptr;
    }
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// Qt ends the process with exit code 1 when its connection to the X server breaks; that is how a
// program that kills this one's windows (XKillClient) takes the main window away.
void ExitZeroWhenTheConnectionBroke() {
    xcb_connection_t* connection = X11Connection();
    if (connection != nullptr && xcb_connection_has_error(connection) != 0) {
        std::_Exit(0);
    }
}

} // namespace

void EndWithTheWindowSystem() {
    if (X11Connection() == nullptr) {
        return;
    }
    static DestroyWatcher watcher;
    qApp->installNativeEventFilter(&watcher);
    std::atexit(&ExitZeroWhenTheConnectionBroke);
}

} // namespace ui::qt
