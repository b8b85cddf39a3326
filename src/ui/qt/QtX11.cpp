// What the Qt backend does on X11 alone: the end of the program when the X server takes the main
// window away. This is the one file of the layer that speaks to X directly.
#include "QtApplication.h"

#include "QtPeers_p.h"
#include "QtTesting.h"
#include "Window.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ui::qt {

namespace {

std::string& ProgramName() {
    static std::string name = "Quorvel";
    return name;
}

// Leaves one line on stderr and ends the process with the given status.
[[noreturn]] void EndWith(const ConnectionEnd& end) {
    std::fprintf(stderr, "%s\n", end.line.c_str());
    std::fflush(stderr);
    std::_Exit(end.exitCode);
}

// A key the server sent to another of the program's windows while the error box is opening goes
// to the box instead: the box has been mapped, but the server hands it the keyboard only a round
// trip later, and until then keys reach the window the box blocks, which would drop them.
void TakeKeysToTheOpeningBox(xcb_key_press_event_t& key) {
    QWidget* box = OpeningBox();
    if (box == nullptr || box->windowHandle() == nullptr ||
        box->windowHandle()->handle() == nullptr) {
        return;
    }
    const auto boxWindow = static_cast<xcb_window_t>(box->winId());
    if (key.event == boxWindow) {
        return;
    }
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        const QWindow* window = widget->windowHandle();
        if (window != nullptr && window->handle() != nullptr &&
            static_cast<xcb_window_t>(window->winId()) == key.event) {
            key.event = boxWindow;
            key.child = XCB_NONE;
            return;
        }
    }
}

// Sees the X server's notice that a window was destroyed; the main form's means the end. Sees
// the keys too, for the error box that is opening.
class DestroyWatcher : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const int type = event->response_type & 0x7F;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            TakeKeysToTheOpeningBox(*static_cast<xcb_key_press_event_t*>(message));
            return false;
        }
        if (type != XCB_DESTROY_NOTIFY) {
            return false;
        }
        const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
        if (Application != nullptr && Application->MainForm() != nullptr) {
            TForm& form = *Application->MainForm();
            const QWindow* window = WidgetOf(form)->windowHandle();
            if (window != nullptr && window->handle() != nullptr &&
                window->winId() == destroyed->window) {
                std::fprintf(stderr, "%s: another program destroyed the window\n",
                             ProgramName().c_str());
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

// Qt ends the process with exit code 1 when its connection to the X server breaks, for whatever
// reason; that is also how a program that kills this one's windows (XKillClient) takes the main
// window away. The reason decides the status instead, and the line says which it was.
void EndAsTheConnectionDid() {
    xcb_connection_t* connection = X11Connection();
    if (connection != nullptr) {
        if (const int error = xcb_connection_has_error(connection); error != 0) {
            EndWith(EndOfConnection(error, ProgramName()));
        }
    }
}

// Qt's own word on a broken connection gives way to the line above.
QtMessageHandler qtHandler = nullptr;

void WithoutQtsBrokenConnectionWord(QtMsgType type, const QMessageLogContext& context,
                                    const QString& text) {
    if (!text.startsWith(QLatin1String("The X11 connection broke"))) {
        qtHandler(type, context, text);
    }
}

} // namespace

void BeforeApplication() {
    // Qt's X11 platform hands the window's pixels over in shared-memory segments, new ones as the
    // window grows, passed to the server as file descriptors. The system's segments can run out,
    // and a failed passing breaks the connection for good; plain requests cannot run out that way
    // and are fast enough for a window this size on a local display.
    if (qEnvironmentVariableIsEmpty("QT_XCB_NO_MITSHM")) {
        qputenv("QT_XCB_NO_MITSHM", "1");
    }
}

void EndWithTheWindowSystem() {
    if (X11Connection() == nullptr) {
        return;
    }
    ProgramName() = TitleFromFileName(QCoreApplication::applicationFilePath().toStdString());
    static DestroyWatcher watcher;
    qApp->installNativeEventFilter(&watcher);
    qtHandler = qInstallMessageHandler(&WithoutQtsBrokenConnectionWord);
    std::atexit(&EndAsTheConnectionDid);
}

} // namespace ui::qt
