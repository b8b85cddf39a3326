// What the Qt backend does on X11 alone: the end of the program when the X server takes the main
// window away or the connection breaks, ahead of any input still queued; the keys typed at the
// error box while it opens; the key repeats the server makes; where the pointer was at a
// release; and an empty title shown as one. This is the one file of the layer that speaks to X
// directly.
#include "QtX11.h"

#include "Application.h"
#include "QtApplication.h"
#include "QtPeers_p.h"
#include "QtTesting.h"
#include "Reports.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
// Qt's private interfaces, the two calls the X11 part needs that Qt offers nowhere else, as they
// stand in Qt 6.4.2 (Debian 12's qt6-base-private-dev): QX11Info::peekEventQueue, to look for
// the main window's end among the events Qt has read and not yet delivered (Qt's reader thread
// takes every event off the connection as it comes, so xcb's own queue holds none of them), and
// QWindowSystemInterface::setSynchronousWindowSystemEvents, to have each event delivered as it
// is read (see DeliverEventsInOrder). The one other use in the program is QtMemory.cpp's.
#include <QtGui/private/qtx11extras_p.h>
#include <QtGui/qpa/qwindowsysteminterface.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// ---- Where the pointer was at a release ----
//
// The X server hands a release to the window where its press went down, wherever the pointer
// has gone since (every press grabs the pointer for its window until the buttons are up), and Qt
// passes it on as that window's. For a button that does not hold the mouse, the release belongs
// to what lies under the pointer instead, and that may be another program's window over this
// one, or one that came up under the pointer after the press. Qt's own picture of the screen
// knows nothing of other programs' windows.
//
// The server tells where the pointer is by its crossing events, made in the same order as the
// presses and releases: a window is left when the pointer moves off it or another window comes
// up over it under the pointer, and entered when the pointer is back in it. While a press holds
// the pointer they still come, for the pressed window at least (with XInput 2, for every window
// crossed). So the crossing events read before a release say exactly whether the pointer was
// still in the pressed window when the release was made, not at some later moment as a question
// to the server would. Each release is marked with that as it is read, and the mark is looked up
// when Qt delivers the release.

// The start of an XInput 2 event as the server sends it (the first 32 bytes of the protocol's
// device and crossing events): the same for both but for bytes 16 to 19, the button of a release
// in the one, the source device, mode and detail of a crossing in the other. Declared here, not
// taken from xcb's XInput header, for these few fields.
struct XIPointerEventStart {
    std::uint8_t responseType;
    std::uint8_t extension;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint16_t eventType;
    std::uint16_t device;
    std::uint32_t time;
    std::uint32_t button;
    std::uint32_t root;
    std::uint32_t event;
    std::uint32_t child;
};
struct XICrossingEventStart {
    std::uint8_t responseType;
    std::uint8_t extension;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint16_t eventType;
    std::uint16_t device;
    std::uint32_t time;
    std::uint16_t source;
    std::uint8_t mode;
    std::uint8_t detail;
    std::uint32_t root;
    std::uint32_t event;
    std::uint32_t child;
};
static_assert(sizeof(XIPointerEventStart) == 32 && sizeof(XICrossingEventStart) == 32);

// XInput 2's event types for a press, a release and the crossings, and the crossing detail (the
// same in the core protocol) of a pointer that moved into a window inside the one it left or
// entered.
constexpr std::uint16_t kXIButtonPress = 4;
constexpr std::uint16_t kXIButtonRelease = 5;
constexpr std::uint16_t kXIEnter = 7;
constexpr std::uint16_t kXILeave = 8;
constexpr std::uint8_t kDetailInferior = XCB_NOTIFY_DETAIL_INFERIOR;

// The ids the server gives this program's windows: every id it makes has the same bits outside
// the mask, another program's have others.
struct OwnIds {
    std::uint32_t base = 0;
    std::uint32_t mask = 0;
};

OwnIds& TheOwnIds() {
    static OwnIds ids;
    return ids;
}

bool IsOwnWindow(xcb_window_t id) {
    const OwnIds& own = TheOwnIds();
    return own.mask != 0 && (id & ~own.mask) == own.base;
}

// Which of the program's windows the pointer is out of, and the releases read, each with that
// mark. What it keeps has a room of fixed size, taken nothing from the heap: it runs in the
// middle of Qt's reading of the server's events, where running out of memory could not be
// answered.
class PointerWatch {
public:
    // The pointer went into the window, or into a window inside it.
    void Entered(xcb_window_t window) {
        const auto end = std::remove(left_.begin(), left_.begin() + leftCount_, window);
        leftCount_ = static_cast<std::size_t>(end - left_.begin());
    }
    // The pointer went out of the window; into a window inside it is not out.
    void Left(xcb_window_t window, std::uint8_t detail) {
        if (detail == kDetailInferior || IsLeft(window) || !IsOwnWindow(window)) {
            return;
        }
        // With more windows out than it has room for, the one left longest ago is forgotten.
        if (leftCount_ == left_.size()) {
            std::move(left_.begin() + 1, left_.end(), left_.begin());
            --leftCount_;
        }
        left_[leftCount_++] = window;
    }

    // A press was read: the next release is another one, even at the same time as the last.
    void Pressed() { pressedSinceRelease_ = true; }

    // A release was read for this window.
    void Released(xcb_window_t window, xcb_timestamp_t time, std::uint32_t button) {
        const Release release{window, time, button, IsLeft(window)};
        // With XInput 2, Qt hears from the pointer and from the devices that move it, and the
        // server sends each release once for each of them, one after the other. The first
        // stands for them all.
        if (!pressedSinceRelease_ && releaseCount_ > 0 &&
            ReleaseAt(releaseCount_ - 1).Is(release)) {
            return;
        }
        pressedSinceRelease_ = false;
        // Releases that no one asks about (those Qt drops, and the left button's) make room.
        if (releaseCount_ == releases_.size()) {
            firstRelease_ = (firstRelease_ + 1) % releases_.size();
            --releaseCount_;
        }
        ReleaseAt(releaseCount_++) = release;
    }

    // Whether the pointer had left the window when this release was made. The releases read
    // before it that were not asked about go with it. A release the server did not make (one a
    // test hands to Qt) is not found, and counts as made in the window.
    bool ReleasedElsewhere(xcb_window_t window, xcb_timestamp_t time, std::uint32_t button) {
        const Release asked{window, time, button, false};
        for (std::size_t i = 0; i < releaseCount_; ++i) {
            if (ReleaseAt(i).Is(asked)) {
                const bool elsewhere = ReleaseAt(i).elsewhere;
                firstRelease_ = (firstRelease_ + i + 1) % releases_.size();
                releaseCount_ -= i + 1;
                return elsewhere;
            }
        }
        return false;
    }

private:
    struct Release {
        xcb_window_t window = XCB_NONE;
        xcb_timestamp_t time = 0;
        std::uint32_t button = 0;
        bool elsewhere = false;

        bool Is(const Release& other) const {
            return window == other.window && time == other.time && button == other.button;
        }
    };

    bool IsLeft(xcb_window_t window) const {
        return std::find(left_.begin(), left_.begin() + leftCount_, window) !=
               left_.begin() + leftCount_;
    }
    // The ith release kept, the first the oldest.
    Release& ReleaseAt(std::size_t i) { return releases_[(firstRelease_ + i) % releases_.size()]; }

    // The program's windows the pointer is out of, by the last crossing event of each.
    std::array<xcb_window_t, 16> left_{};
    std::size_t leftCount_ = 0;
    // The releases read and not yet asked about, oldest first, from firstRelease_ on.
    std::array<Release, 64> releases_{};
    std::size_t firstRelease_ = 0;
    std::size_t releaseCount_ = 0;
    bool pressedSinceRelease_ = true;
};

PointerWatch& ThePointerWatch() {
    static PointerWatch watch;
    return watch;
}

// The major opcode of the server's XInput extension, which names its events; 0 without it.
// Learnt, with the program's ids, before the first event is watched.
std::uint8_t& XInputOpcode() {
    static std::uint8_t opcode = 0;
    return opcode;
}

void LearnTheServer(xcb_connection_t* connection) {
    if (const xcb_setup_t* setup = xcb_get_setup(connection); setup != nullptr) {
        TheOwnIds() = OwnIds{setup->resource_id_base, setup->resource_id_mask};
    }
    static constexpr char name[] = "XInputExtension";
    xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
        connection, xcb_query_extension(connection, sizeof name - 1, name), nullptr);
    if (reply != nullptr && reply->present) {
        XInputOpcode() = reply->major_opcode;
    }
    std::free(reply);
}

// Feeds the pointer watch from one event: Qt takes the pointer's events from XInput 2 where the
// server has it, from the core protocol otherwise; both kinds are seen.
void WatchThePointer(const xcb_generic_event_t& event, int type) {
    PointerWatch& watch = ThePointerWatch();
    switch (type) {
    case XCB_ENTER_NOTIFY:
        watch.Entered(reinterpret_cast<const xcb_enter_notify_event_t&>(event).event);
        return;
    case XCB_LEAVE_NOTIFY: {
        const auto& leave = reinterpret_cast<const xcb_leave_notify_event_t&>(event);
        watch.Left(leave.event, leave.detail);
        return;
    }
    case XCB_BUTTON_PRESS:
        watch.Pressed();
        return;
    case XCB_BUTTON_RELEASE: {
        const auto& release = reinterpret_cast<const xcb_button_release_event_t&>(event);
        watch.Released(release.event, release.time, release.detail);
        return;
    }
    case XCB_GE_GENERIC:
        break;
    default:
        return;
    }
    const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    if (XInputOpcode() == 0 || generic.extension != XInputOpcode()) {
        return;
    }
    if (generic.event_type == kXIButtonPress) {
        watch.Pressed();
    } else if (generic.event_type == kXIButtonRelease) {
        XIPointerEventStart release;
        std::memcpy(&release, &event, sizeof release);
        watch.Released(release.event, release.time, release.button);
    } else if (generic.event_type == kXIEnter || generic.event_type == kXILeave) {
        XICrossingEventStart crossing;
        std::memcpy(&crossing, &event, sizeof crossing);
        if (generic.event_type == kXIEnter) {
            watch.Entered(crossing.event);
        } else {
            watch.Left(crossing.event, crossing.detail);
        }
    }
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
    const QWidget* form = MainFormWidget();
    if (form == nullptr) {
        return XCB_NONE;
    }
    const QWindow* window = form->windowHandle();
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
// the keys too, for the error box that is opening, and the pointer's crossings and releases.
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
class ServerWatcher : public QAbstractNativeEventFilter {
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
        WatchThePointer(*event, type);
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
        MainWindowGone();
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
QtMessageHandler handlerBeforeTheBrokenConnectionWord = nullptr;

void WithoutQtsBrokenConnectionWord(QtMsgType type, const QMessageLogContext& context,
                                    const QString& text) {
    if (!text.startsWith(QLatin1String("The X11 connection broke"))) {
        handlerBeforeTheBrokenConnectionWord(type, context, text);
        return;
    }
    // Qt says this just before it calls exit(), which would destroy the process's static
    // objects while Qt's reader thread and the pool's threads still use them. The end comes
    // here instead, with the status and the line of the connection's end and nothing torn down.
    EndAsTheConnectionDid();
}

} // namespace

ConnectionEnd EndOfConnection(int xcbError, const std::string& programName) {
    if (xcbError == XCB_CONN_ERROR) {
        // The stream ended: the server closed it (it went away, or another program had it cut
        // this one off), as when the window is closed for good.
        return {0, programName + ": the display closed the connection; the window is gone"};
    }
    std::string reason;
    switch (xcbError) {
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
        reason = "an extension it needs is not supported";
        break;
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
        reason = "out of memory";
        break;
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
        reason = "a request longer than the server takes";
        break;
    case XCB_CONN_CLOSED_PARSE_ERR:
        reason = "the display name could not be read";
        break;
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        reason = "the display has no such screen";
        break;
    case XCB_CONN_CLOSED_FDPASSING_FAILED:
        reason = "passing a file descriptor to the server failed";
        break;
    default:
        reason = "error " + std::to_string(xcbError);
        break;
    }
    return {kExitDisplayFailed, programName + ": the connection to the display failed: " + reason};
}

void OpeningBoxHasTheKeyboard(QWidget& box) {
    if (X11Connection() != nullptr) {
        KeysForTheOpeningBox().HandOver(box);
    }
}

void OpeningBoxClosed() {
    KeysForTheOpeningBox().Drop();
}

bool ReleasedOverAnotherWindow(const QWindow& window, const QMouseEvent& release) {
    if (X11Connection() == nullptr || window.handle() == nullptr) {
        return false;
    }
    // X's buttons as Qt names them.
    std::uint32_t button = 0;
    switch (release.button()) {
    case Qt::LeftButton:
        button = 1;
        break;
    case Qt::MiddleButton:
        button = 2;
        break;
    case Qt::RightButton:
        button = 3;
        break;
    default:
        return false;
    }
    return ThePointerWatch().ReleasedElsewhere(static_cast<xcb_window_t>(window.winId()),
                                               static_cast<xcb_timestamp_t>(release.timestamp()),
                                               button);
}

void ShowEmptyTitle(QWidget& window) {
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr || !window.isWindow()) {
        return;
    }
    // The names window managers read (EWMH's first, ICCCM's if it is missing), both empty.
    const auto id = static_cast<xcb_window_t>(window.winId());
    const auto atom = [&](const char* name) {
        const xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        const xcb_atom_t found = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return found;
    };
    const xcb_atom_t netName = atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    if (netName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, netName, utf8, 8, 0, "");
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        0, "");
    xcb_flush(connection);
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
    LearnTheServer(X11Connection());
    static ServerWatcher watcher;
    qApp->installNativeEventFilter(&watcher);
    handlerBeforeTheBrokenConnectionWord = qInstallMessageHandler(&WithoutQtsBrokenConnectionWord);
    XSetIOErrorHandler(&EndAsXlibsConnectionDid);
    std::atexit(&EndAsTheConnectionDid);
    // xcb and Xlib write to the server's socket without asking the system to spare them
    // SIGPIPE: once the server has cut the connection (another program killed this one's
    // windows, or the server went away), the next request would end the process by that signal,
    // silently, before the connection's end is seen. Ignored, the write fails instead and the
    // connection reports its end.
    ::signal(SIGPIPE, SIG_IGN);
}

} // namespace ui::qt
