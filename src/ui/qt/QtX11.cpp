// What the Qt backend does on X11 alone: the end of the program when the X server takes the main
// window away or the connection breaks, ahead of any input still queued; the keys typed at the
// error box while it opens; and the key repeats the server makes. This is the one file of the
// layer that speaks to X directly.
#include "QtApplication.h"

#include "QtPeers_p.h"
#include "QtTesting.h"
#include "Window.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QKeyEvent>
#include <QWindow>
#include <QtGui/private/qtx11extras_p.h>
#include <QtGui/qguiapplication_platform.h>
#include <QtGui/qpa/qwindowsysteminterface.h>
#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Xlib's, which Qt's connection is made through: the one call the program makes to it.
extern "C" {
using XlibIOErrorHandler = int (*)(Display*);
XlibIOErrorHandler XSetIOErrorHandler(XlibIOErrorHandler handler);
}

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

xcb_connection_t* X11Connection() {
    // After the application object is gone, the program is ending the ordinary way.
    if (qApp == nullptr) {
        return nullptr;
    }
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// Keys typed while the error box is opening. The box is shown, but Qt delivers a key to the
// window it last saw gain the keyboard, whatever window the server named, and the server hands
// the box the keyboard only a round trip after it is mapped: until then keys would reach the
// window the box blocks, which drops them. So they are held until the box has the keyboard, then
// sent to it again through the server, in the order they were typed.
class HeldKeys {
public:
    // Whether this key is held back: typed while the box is opening and Qt's keyboard is still
    // elsewhere, or typed while keys handed over earlier are still on their way back. Held keys
    // keep their order.
    bool Hold(const xcb_key_press_event_t& key) {
        const bool sentByUs = (key.response_type & 0x80) != 0 && inFlight_ > 0;
        if (sentByUs) {
            --inFlight_;
            return false;
        }
        if (inFlight_ > 0) {
            Send(key, key.event);
            return true;
        }
        const QWidget* box = OpeningBox();
        if (box == nullptr || (box->windowHandle() != nullptr &&
                               QGuiApplication::focusWindow() == box->windowHandle())) {
            return false;
        }
        held_.push_back(key);
        return true;
    }

    // The box has the keyboard: what was typed at it goes to it now.
    void HandOver(QWidget& box) {
        const auto window = static_cast<xcb_window_t>(box.winId());
        std::vector<xcb_key_press_event_t> keys;
        keys.swap(held_);
        for (const xcb_key_press_event_t& key : keys) {
            Send(key, window);
        }
    }

    // The box closed before it had the keyboard; nothing was typed at a box anyone saw.
    void Drop() { held_.clear(); }

private:
    // Sent to a window of this program through the server, which puts it behind every event
    // already on its way, and to this program alone (no event mask: the window's creator gets
    // it). A key typed while others are on their way back goes the same way, to keep its place.
    void Send(xcb_key_press_event_t key, xcb_window_t window) {
        xcb_connection_t* connection = X11Connection();
        if (connection == nullptr || window == XCB_NONE) {
            return;
        }
        key.response_type &= 0x7F;
        if (key.event != window) {
            key.event = window;
            key.child = XCB_NONE;
        }
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&key));
        xcb_flush(connection);
        ++inFlight_;
    }

    std::vector<xcb_key_press_event_t> held_;
    int inFlight_ = 0;
};

HeldKeys& KeysForTheOpeningBox() {
    static HeldKeys keys;
    return keys;
}

// The X server repeats a key held down as a release and a press of that key with one time stamp.
// Qt tells such a press from a new one at the release, by looking for the press behind it among
// the events read so far; a program held up, or kept waiting for the processor, may have read the
// release but not yet its press then, and the repeat passes for a new press. So each key's last
// release is kept here as it is handed to Qt, and a press is known for a repeat by itself.
class KeyReleases {
public:
    void Handed(const xcb_key_press_event_t& key) {
        if ((key.response_type & 0x7F) == XCB_KEY_RELEASE) {
            lastRelease_[key.detail] = key.time;
        }
    }

    bool Repeats(std::uint32_t keycode, std::uint64_t time) const {
        // Time 0 is no time at all: scripts send keys stamped so.
        return time != XCB_CURRENT_TIME && keycode < lastRelease_.size() &&
               lastRelease_[keycode] == time;
    }

private:
    std::array<xcb_timestamp_t, 256> lastRelease_{};
};

KeyReleases& KeysHandedToQt() {
    static KeyReleases releases;
    return releases;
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

// The main form's X window, or none.
xcb_window_t MainWindow() {
    if (Application == nullptr || Application->MainForm() == nullptr) {
        return XCB_NONE;
    }
    const QWindow* window = WidgetOf(*Application->MainForm())->windowHandle();
    return window != nullptr && window->handle() != nullptr
               ? static_cast<xcb_window_t>(window->winId())
               : XCB_NONE;
}

// Whether the event is input from the user.
bool IsInput(int type) {
    switch (type) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    case XCB_MOTION_NOTIFY:
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY:
    // The input extension's events, the only generic events Qt asks for.
    case XCB_GE_GENERIC:
        return true;
    default:
        return false;
    }
}

// Sees the X server's notice that a window was destroyed; the main form's means the end. Sees
// the keys too, for the error box that is opening.
//
// The program's end does not wait for the input queued before it. Qt reads every event the
// server sends as it comes, and hands them over one by one, in order, each once the one before
// has been dealt with; with a large figure and a quick hand, thousands of clicks can be queued,
// each redrawing the figure, ahead of the server's word that the connection or the window is
// gone, or of a signal asking the program to end. So before each event: a connection that broke
// ends the program at once (what is still queued was meant for a display that is gone); a signal
// that came starts the end; while input is handled, the queue is looked through now and then for
// the destruction of the main window, which ends the program as if it had come; and once the end
// has started, the input left is not handled.
class DestroyWatcher : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        if (xcb_connection_t* connection = X11Connection();
            connection != nullptr && xcb_connection_has_error(connection) != 0) {
            EndAsTheConnectionDid();
        }
        EndIfSignalled();
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const int type = event->response_type & 0x7F;
        if (IsInput(type)) {
            if (!LeavingTheEventLoop()) {
                LookAheadForTheEnd();
            }
            if (LeavingTheEventLoop()) {
                return true;
            }
        }
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            const auto& key = *static_cast<const xcb_key_press_event_t*>(message);
            if (KeysForTheOpeningBox().Hold(key)) {
                return true;
            }
            KeysHandedToQt().Handed(key);
            return false;
        }
        if (type == XCB_DESTROY_NOTIFY) {
            Destroyed(static_cast<const xcb_destroy_notify_event_t*>(message)->window);
        }
        return false;
    }

private:
    // How often the queue is looked through while input is handled: the end comes within this
    // and the handling of one event, and looking costs next to nothing this seldom.
    static constexpr std::chrono::milliseconds kLookEvery{100};

    void Destroyed(xcb_window_t window) {
        if (ended_ || window == XCB_NONE || window != MainWindow()) {
            return;
        }
        ended_ = true;
        std::fprintf(stderr, "%s: another program destroyed the window\n", ProgramName().c_str());
        Application->MainForm()->DestroyedByWindowSystem();
    }

    void LookAheadForTheEnd() {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastLook_ < kLookEvery) {
            return;
        }
        lastLook_ = now;
        struct Look {
            xcb_window_t window;
            bool found;
        } look{MainWindow(), false};
        if (look.window == XCB_NONE) {
            return;
        }
        QX11Info::peekEventQueue(
            [](xcb_generic_event_t* queued, void* data) {
                auto& seen = *static_cast<Look*>(data);
                seen.found = (queued->response_type & 0x7F) == XCB_DESTROY_NOTIFY &&
                             reinterpret_cast<const xcb_destroy_notify_event_t*>(queued)->window ==
                                 seen.window;
                return seen.found;
            },
            &look);
        if (look.found) {
            Destroyed(look.window);
        }
    }

    bool ended_ = false;
    std::chrono::steady_clock::time_point lastLook_;
};

// Xlib has its own end for a connection that broke, should Qt's use of it be the first to see
// the break: a line of its own and exit code 1. The program ends as the connection did instead,
// with its own line alone.
int EndAsXlibsConnectionDid(Display*) {
    EndAsTheConnectionDid();
    EndWith({kExitDisplayFailed, ProgramName() + ": the connection to the display failed"});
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

void OpeningBoxHasTheKeyboard(QWidget& box) {
    if (X11Connection() != nullptr) {
        KeysForTheOpeningBox().HandOver(box);
    }
}

void OpeningBoxClosed() {
    KeysForTheOpeningBox().Drop();
}

bool RepeatsAKeyHeldDown(const QKeyEvent& press) {
    return press.type() == QEvent::KeyPress && X11Connection() != nullptr &&
           KeysHandedToQt().Repeats(press.nativeScanCode(), press.timestamp());
}

void BeforeApplication() {
    // Qt's X11 platform hands the window's pixels over in shared-memory segments, new ones as the
    // window grows, passed to the server as file descriptors. The system's segments can run out,
    // and a failed passing breaks the connection for good; plain requests cannot run out that way
    // and are fast enough for a window this size on a local display.
    if (qEnvironmentVariableIsEmpty("QT_XCB_NO_MITSHM")) {
        qputenv("QT_XCB_NO_MITSHM", "1");
    }
}

void DeliverEventsInOrder() {
    if (X11Connection() == nullptr) {
        return;
    }
    // Size changes are no longer merged, and each event is dealt with as it is read, before the
    // next one. Pointer motion is merged where it costs: by the scroll bar, whose handler may
    // redraw a large figure on every move.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    QWindowSystemInterface::setSynchronousWindowSystemEvents(true);
}

void EndWithTheWindowSystem() {
    if (X11Connection() == nullptr) {
        return;
    }
    ProgramName() = TitleFromFileName(QCoreApplication::applicationFilePath().toStdString());
    static DestroyWatcher watcher;
    qApp->installNativeEventFilter(&watcher);
    qtHandler = qInstallMessageHandler(&WithoutQtsBrokenConnectionWord);
    XSetIOErrorHandler(&EndAsXlibsConnectionDid);
    std::atexit(&EndAsTheConnectionDid);
}

} // namespace ui::qt
