/*
 * Runs programs on a private Xvfb screen, plays a user's input to them and reads back what they
 * show. VirtualScreen starts the server, learns its display number through a pipe and keeps one
 * Xlib connection, over which its methods fake input with XTest, query windows and copy pixels.
 * Program needs a screen that is already up, since it passes the screen's name on as DISPLAY. Both
 * start their processes through Spawn, and timed waits are mostly WaitUntil polling a condition.
 * Ending goes the other way round: the connection is closed before the server is ended.
 */
#include "XSession.h"

#include <QImage>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace e2e {

namespace {

// The program's windows come and go while the tests look at them: a box closes between the
// listing of the windows and the question about one of them. Xlib's default answer to such an
// error ends the process, which would leave the server and the program running behind it and
// the test hanging; the question just goes unanswered instead.
int IgnoreVanishedWindows(Display* display, XErrorEvent* error) {
    // BadMatch belongs here because XGetImage raises it for a window that is no longer viewable.
    // The failed call still reports failure to its caller, which is where the case is handled.
    if (error->error_code == BadWindow || error->error_code == BadDrawable ||
        error->error_code == BadMatch) {
        return 0;
    }
    // Other errors are printed but do not end the process either: Xlib ignores the handler's
    // return value and goes on once it returns.
    char text[256];
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "X error: %s (request %d)\n", text, error->request_code);
    return 0;
}

using namespace std::chrono_literals;

// Starts arguments[0], which has to be a path because posix_spawn does not search PATH. The child
// gets extraEnv followed by the inherited variables it does not override. A null actions leaves
// the child with this process's descriptors.
pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnv,
            posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        // posix_spawn takes char* without const. The pointers stay good because the caller's
        // strings outlive the call.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    std::vector<std::string> environment(extraEnv);
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable(*entry);
        const bool overridden = std::any_of(extraEnv.begin(), extraEnv.end(), [&](auto& e) {
            // The names are compared with their '=' included: for DISPLAY=:5 the first 8
            // characters count, so DISPLAY=:0 is dropped while DISPLAY_X=1 is kept. Extra entries
            // must have the form NAME=value.
            return variable.compare(0, e.find('=') + 1, e, 0, e.find('=') + 1) == 0;
        });
        if (!overridden) {
            environment.push_back(variable);
        }
    }
    // The pointers are taken only once environment is complete; a later push_back could move the
    // strings and leave them dangling.
    std::vector<char*> envp;
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn returns the error number itself and does not report it through errno.
    const int error = posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), envp.data());
    if (error != 0) {
        throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(error));
    }
    return pid;
}

// The title window managers show: EWMH's UTF-8 _NET_WM_NAME where the window gives one, else
// ICCCM's WM_NAME (Latin-1 text, or compound text where it holds other characters).
std::string WindowTitle(Display* display, Window window) {
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units, so this asks for up to 256 KiB. The call also succeeds when
    // the property is absent or of another type, which is why type and format are checked before
    // data is used.
    if (XGetWindowProperty(display, window, netName, 0, 1L << 16, False, utf8, &type, &format,
                           &count, &remaining, &data) == Success &&
        type == utf8 && format == 8) {
        std::string title(reinterpret_cast<const char*>(data), count);
        XFree(data);
        return title;
    }
    if (data) {
        XFree(data);
    }
    XTextProperty property{};
    std::string title;
    if (XGetWMName(display, window, &property) && property.value != nullptr) {
        char** list = nullptr;
        int items = 0;
        // A positive result is the number of characters that could not be converted; such a title
        // is still taken. Only negative results are errors.
        if (Xutf8TextPropertyToTextList(display, &property, &list, &items) >= Success &&
            items > 0 && list != nullptr) {
            title = list[0];
        }
        if (list) {
            XFreeStringList(list);
        }
        XFree(property.value);
    }
    return title;
}

} // namespace

// At is asked in the coordinates the shot was taken in, hence the added left and top. Read clears
// the top byte of each pixel, and Format_RGB32 wants it to be 0xFF: 0x102030 is stored as
// 0xFF102030.
bool Screenshot::SavePng(const std::string& path) const {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[x] = 0xFF000000u | At(left + x, top + y);
        }
    }
    return image.save(QString::fromStdString(path), "PNG");
}

// Returns only when the server accepts connections and offers XTest, and throws otherwise.
VirtualScreen::VirtualScreen(int width, int height) : width_(width), height_(height) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Xvfb writes the display number it took to the descriptor given by -displayfd.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the pipe's write end becomes descriptor 3, the number passed with -displayfd
    // below. Standard error is discarded.
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // With -noreset the server keeps its state when its last client disconnects. The depth of 24
    // in size is what lets ShowOtherWindow and Read treat pixel values as colours.
    server_ =
        Spawn({XVFB_PATH, "-displayfd", "3", "-screen", "0", size, "-nolisten", "tcp", "-noreset"},
              {}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    // The write end must be closed on this side too: while it is open, the read below would not
    // see end of file if the server died without writing, and would wait forever.
    close(pipeFds[1]);

    std::string number;
    char c = 0;
    // Xvfb writes the number and a newline once it is ready, so "99\n" gives the name ":99" and no
    // connection retries are needed. An empty number means the pipe closed before anything was
    // written.
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(pipeFds[0]);
    if (number.empty()) {
        throw std::runtime_error("Xvfb did not start");
    }
    name_ = ":" + number;
    display_ = XOpenDisplay(name_.c_str());
    if (!display_) {
        throw std::runtime_error("cannot connect to " + name_);
    }
    // The handler is set for the whole process, not only for this connection.
    XSetErrorHandler(IgnoreVanishedWindows);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor)) {
        throw std::runtime_error("the X server has no XTest extension");
    }
}

VirtualScreen::~VirtualScreen() {
    // Both checks matter after KillServer, which leaves display_ null and server_ at -1; kill with
    // -1 would signal every process this user may signal.
    if (display_) {
        XCloseDisplay(display_);
    }
    if (server_ > 0) {
        // A server held stopped ends when let go on.
        kill(server_, SIGCONT);
        kill(server_, SIGTERM);
        // A server that does not end when asked is ended.
        if (!WaitUntil([&] { return waitpid(server_, nullptr, WNOHANG) == server_; }, 5s)) {
            // SIGKILL cannot be ignored, so the blocking waitpid after it returns and leaves no
            // zombie.
            kill(server_, SIGKILL);
            waitpid(server_, nullptr, 0);
        }
    }
}

// Searches the window tree level by level for a viewable window with exactly this title, and
// starts again from the root until one turns up or the timeout passes. Gives nullopt on timeout.
std::optional<WindowId> VirtualScreen::FindWindow(const std::string& title,
                                                  std::chrono::milliseconds timeout) const {
    std::optional<WindowId> found;
    WaitUntil(
        [&] {
            // The screen's top-level windows first, then theirs: a window manager puts each
            // program's window inside a frame of its own.
            std::vector<Window> level{DefaultRootWindow(display_)};
            // Three passes look at the root's children, their children and the grandchildren. A
            // program's window directly inside a window manager's frame is found in the second.
            for (int depth = 0; depth < 3 && !found && !level.empty(); ++depth) {
                std::vector<Window> next;
                for (const Window window : level) {
                    Window root = 0, parent = 0;
                    Window* children = nullptr;
                    unsigned count = 0;
                    // The window may have closed since it was listed; its branch is skipped and
                    // the search goes on.
                    if (!XQueryTree(display_, window, &root, &parent, &children, &count)) {
                        continue;
                    }
                    for (unsigned i = 0; i < count && !found; ++i) {
                        XWindowAttributes attributes;
                        if (XGetWindowAttributes(display_, children[i], &attributes) &&
                            attributes.map_state == IsViewable &&
                            WindowTitle(display_, children[i]) == title) {
                            found = children[i];
                        }
                        // Windows that do not match are kept for the next pass, whatever their
                        // title or state, because a frame need not carry the title of the window
                        // inside it.
                        next.push_back(children[i]);
                    }
                    if (children) {
                        XFree(children);
                    }
                }
                level = std::move(next);
            }
            return found.has_value();
        },
        timeout);
    return found;
}

// Counts direct children of the root only, so under a window manager that frames windows it is the
// frames that count.
int VirtualScreen::ViewableWindows() const {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
        return 0;
    }
    int viewable = 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        viewable += XGetWindowAttributes(display_, children[i], &attributes) &&
                    attributes.map_state == IsViewable;
    }
    if (children) {
        XFree(children);
    }
    return viewable;
}

// The position in the attributes is relative to the parent, which may be a window manager's frame.
// Translating the window's own corner (0, 0) to the root gives its place on the screen.
ScreenRect VirtualScreen::Geometry(WindowId window) const {
    XWindowAttributes attributes;
    XGetWindowAttributes(display_, window, &attributes);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return ScreenRect{x, y, attributes.width, attributes.height};
}

std::optional<WindowClass> VirtualScreen::Class(WindowId window) const {
    XClassHint hint{};
    if (!XGetClassHint(display_, window, &hint)) {
        return std::nullopt;
    }
    // The names are copied into strings before Xlib's memory is freed, and a missing name becomes
    // an empty string.
    WindowClass windowClass{hint.res_name ? hint.res_name : "",
                            hint.res_class ? hint.res_class : ""};
    XFree(hint.res_name);
    XFree(hint.res_class);
    return windowClass;
}

std::vector<IconPicture> VirtualScreen::Icons(WindowId window) const {
    // _NET_WM_ICON: width, height, then that many pixels, again for every size. Xlib hands
    // 32-bit items over as longs.
    const Atom property = XInternAtom(display_, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<IconPicture> pictures;
    // The limit is again in 32-bit units, here 64 MiB, so large icon sets arrive in one read.
    if (XGetWindowProperty(display_, window, property, 0, 1L << 24, False, XA_CARDINAL, &type,
                           &format, &count, &remaining, &data) != Success) {
        return pictures;
    }
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    // A 2 by 2 icon alone gives count 6: the header moves at to 2, the 4 pixels move it to 6, and
    // the loop ends as no further header fits.
    for (unsigned long at = 0; format == 32 && at + 2 <= count;) {
        IconPicture picture{static_cast<int>(items[at]), static_cast<int>(items[at + 1]), {}};
        const unsigned long size = items[at] * items[at + 1];
        at += 2;
        // The subtraction cannot wrap, since the loop condition left at no greater than count. An
        // entry that claims more pixels than remain is dropped, and the pictures before it are
        // kept.
        if (size > count - at) {
            break;
        }
        for (unsigned long i = 0; i < size; ++i) {
            // A long has 64 bits on 64-bit Linux; the cast keeps the low 32, which hold the pixel.
            picture.pixels.push_back(static_cast<std::uint32_t>(items[at + i]));
        }
        at += size;
        pictures.push_back(std::move(picture));
    }
    if (data) {
        XFree(data);
    }
    return pictures;
}

// Tells a missing property from an empty one: nullopt when it is absent or not made of 32-bit
// items, an empty vector when it is there without items.
std::optional<std::vector<unsigned long>> VirtualScreen::Property32(WindowId window,
                                                                    const std::string& name) const {
    const Atom property = XInternAtom(display_, name.c_str(), False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, property, 0, 1L << 16, False, AnyPropertyType, &type,
                           &format, &count, &remaining, &data) != Success) {
        return std::nullopt;
    }
    std::optional<std::vector<unsigned long>> items;
    if (type != None && format == 32) {
        // Xlib hands 32-bit items over as longs.
        const auto* first = reinterpret_cast<const unsigned long*>(data);
        items.emplace(first, first + count);
    }
    if (data) {
        XFree(data);
    }
    return items;
}

std::optional<SizeLimits> VirtualScreen::Limits(WindowId window) const {
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(display_, window, &hints, &supplied)) {
        return std::nullopt;
    }
    // Only limits whose flag is set are copied; the others keep the defaults of SizeLimits.
    SizeLimits limits;
    if ((hints.flags & PMinSize) != 0) {
        limits.minWidth = hints.min_width;
        limits.minHeight = hints.min_height;
    }
    if ((hints.flags & PMaxSize) != 0) {
        limits.maxWidth = hints.max_width;
        limits.maxHeight = hints.max_height;
    }
    return limits;
}

// The result need not be a window: the server can also answer None or PointerRoot.
WindowId VirtualScreen::KeyboardFocus() const {
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus(display_, &focus, &revertTo);
    return focus;
}

// EWMH has a window manager put this property on the root window. Its presence is the whole test;
// the window it names is not looked at.
bool VirtualScreen::WindowManagerRunning() const {
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool announced =
        XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        count == 1;
    if (data != nullptr) {
        XFree(data);
    }
    return announced;
}

// Coordinates are the screen's, and -1 means the screen the pointer is on. XSync returns once the
// server has processed the motion, so later requests find the pointer there.
void VirtualScreen::MoveMouse(int x, int y) const {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
}

void VirtualScreen::Press(unsigned button) const {
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XSync(display_, False);
}

void VirtualScreen::Release(unsigned button) const {
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    XSync(display_, False);
}

// The pauses keep motion, press and release apart in time, which QueueClick does not do.
void VirtualScreen::Click(int x, int y, unsigned button) const {
    MoveMouse(x, y);
    std::this_thread::sleep_for(20ms);
    Press(button);
    std::this_thread::sleep_for(20ms);
    Release(button);
    std::this_thread::sleep_for(20ms);
}

// Only the key itself is pressed, without modifiers, so a keysym that needs Shift arrives as the
// key's unshifted one.
void VirtualScreen::Key(unsigned long keysym, int times) const {
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    for (int i = 0; i < times; ++i) {
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(5ms);
    }
}

// Call this before the program creates its window, and before KeyAtNextMap. It asks for create and
// map events of the root's children, and the True discards events already queued, so that an older
// map is not taken for the next one.
void VirtualScreen::WatchMaps() const {
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, True);
}

// Types a key before the program can react to its window being mapped: the program is stopped when
// its window is created, and continued only after the server has the key. Returns false, with no
// key typed, if no map comes in time.
bool VirtualScreen::KeyAtNextMap(unsigned long keysym, pid_t program,
                                 std::chrono::milliseconds timeout) const {
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    const Window root = DefaultRootWindow(display_);
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The program is held from the moment its window is created, which it asks for together
    // with the map; if the map does not follow while it is held, it is let go to ask for it.
    bool stoppedOnce = false;
    // Set exactly while the program is stopped, so it also tells whether a SIGCONT is still owed.
    std::optional<std::chrono::steady_clock::time_point> heldSince;
    constexpr auto MapFollows = 500ms;
    bool mapped = false;
    while (!mapped && std::chrono::steady_clock::now() < end) {
        while (!mapped && XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            // stoppedOnce limits this to the first window created. After the program has been let
            // go to ask for its map, another new window does not stop it again.
            if (event.type == CreateNotify && event.xcreatewindow.parent == root && !stoppedOnce &&
                ::kill(program, SIGSTOP) == 0) {
                stoppedOnce = true;
                heldSince = std::chrono::steady_clock::now();
            }
            mapped = event.type == MapNotify;
        }
        if (heldSince && !mapped && std::chrono::steady_clock::now() - *heldSince > MapFollows) {
            ::kill(program, SIGCONT);
            heldSince.reset();
        }
        if (!mapped) {
            // Xlib's queue is empty here, so waiting on the socket is enough. The 1 ms limit keeps
            // the two time checks running when no event comes.
            pollfd connection{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&connection, 1, 1);
        }
    }
    if (mapped) {
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
    }
    XSelectInput(display_, root, NoEventMask);
    // This pushes the key events out of Xlib's buffer and waits for the server to take them. It
    // must come before the SIGCONT, or the program could run ahead of the key.
    XSync(display_, True);
    if (heldSince) {
        ::kill(program, SIGCONT);
    }
    return mapped;
}

// The key stays down until KeyUp, and the server repeats it meanwhile at the rate SetKeyRepeat
// sets.
void VirtualScreen::KeyDown(unsigned long keysym) const {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), True, CurrentTime);
    XSync(display_, False);
}

void VirtualScreen::KeyUp(unsigned long keysym) const {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), False, CurrentTime);
    XSync(display_, False);
}

// Chooses the route anew for press and release: if the press moves the focus away, the release is
// sent straight to the window instead of going through XTest.
void VirtualScreen::KeyAsAScriptTypesIt(WindowId window, unsigned long keysym) const {
    for (const bool press : {true, false}) {
        if (KeyboardFocus() == window) {
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), press ? True : False,
                              CurrentTime);
        } else {
            SendKey(window, keysym, press);
        }
        // The window's answer to the press (closing, say) comes before the release is typed.
        XSync(display_, False);
        std::this_thread::sleep_for(12ms);
    }
}

void VirtualScreen::SendKey(WindowId window, unsigned long keysym, bool press,
                            unsigned long time) const {
    XEvent event{};
    XKeyEvent& key = event.xkey;
    key.type = press ? KeyPress : KeyRelease;
    key.display = display_;
    key.window = window;
    key.root = DefaultRootWindow(display_);
    key.subwindow = None;
    key.time = time;
    key.x = key.y = key.x_root = key.y_root = 1;
    key.same_screen = True;
    key.keycode = XKeysymToKeycode(display_, keysym);
    // The mask selects who receives the event, not its kind, so a release also goes to clients
    // that selected key presses. With True it passes up to ancestors if no client selected them on
    // the window itself.
    XSendEvent(display_, window, True, KeyPressMask, &event);
    XSync(display_, False);
}

void VirtualScreen::SetKeyRepeat(std::chrono::milliseconds delay,
                                 std::chrono::milliseconds interval) const {
    if (!XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, static_cast<unsigned>(delay.count()),
                              static_cast<unsigned>(interval.count()))) {
        throw std::runtime_error("cannot set the key repeat rate");
    }
}

// Leaves the requests in Xlib's buffer, so that several queued actions can reach the server
// together. Sync, or another call that syncs, sends them.
void VirtualScreen::QueueClick(int x, int y, unsigned button) const {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
}

void VirtualScreen::QueueMoveResize(WindowId window, int x, int y, int width, int height) const {
    XMoveResizeWindow(display_, window, x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
}

void VirtualScreen::Sync() const {
    XSync(display_, False);
}

// Asks as a window manager's close button does, through the WM_DELETE_WINDOW protocol; the program
// decides what to do about it. An empty event mask delivers the message to the client that created
// the window.
void VirtualScreen::RequestClose(WindowId window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

void VirtualScreen::DestroyWindow(WindowId window) const {
    XDestroyWindow(display_, window);
    XSync(display_, False);
}

// The server closes the connection of the client that created the window, so its other windows
// normally go with this one.
void VirtualScreen::KillClient(WindowId window) const {
    XKillClient(display_, window);
    XSync(display_, False);
}

// The window belongs to this connection and goes when that closes, unless DestroyWindow takes it
// earlier. The server paints the colour as its background, so no expose events need handling here.
WindowId VirtualScreen::ShowOtherWindow(const ScreenRect& place, std::uint32_t colour) const {
    const Window root = DefaultRootWindow(display_);
    // The default visual is 24-bit true colour: the pixel value is the colour itself.
    const Window window =
        XCreateSimpleWindow(display_, root, place.x, place.y, static_cast<unsigned>(place.width),
                            static_cast<unsigned>(place.height), 0, 0, colour);
    XMapRaised(display_, window);
    XSync(display_, False);
    return window;
}

// Until ContinueServer, calls that wait for the server block, Sync and the captures among them.
// The Queue methods only fill the buffer as long as there is room.
void VirtualScreen::StopServer() const {
    ::kill(server_, SIGSTOP);
}

void VirtualScreen::ContinueServer() const {
    ::kill(server_, SIGCONT);
}

void VirtualScreen::KillServer() {
    // This side's connection first: Xlib ends a process whose connection breaks under it.
    XCloseDisplay(display_);
    // Tells the destructor that nothing is left to close. Methods that use the connection must not
    // be called from here on.
    display_ = nullptr;
    ::kill(server_, SIGKILL);
    waitpid(server_, nullptr, 0);
    server_ = -1;
}

namespace {

// Copies the area row by row into 0xRRGGBB values: in a shot 4 wide, the pixel at (2, 1) is number
// 6. An area reaching off the screen, or a window no longer viewable, makes XGetImage return null,
// and this throws.
Screenshot Read(_XDisplay* display, Window drawable, int left, int top, int width, int height) {
    XImage* image = XGetImage(display, drawable, left, top, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) {
        throw std::runtime_error("cannot read the screen");
    }
    Screenshot shot{left, top, width, height, {}};
    shot.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            shot.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(x)] =
                static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
        }
    }
    XDestroyImage(image);
    return shot;
}

} // namespace

Screenshot VirtualScreen::Capture(int left, int top, int width, int height) const {
    return Read(display_, DefaultRootWindow(display_), left, top, width, height);
}

// The shot starts at (0, 0), so its coordinates are the window's own and not the screen's.
Screenshot VirtualScreen::CaptureWindow(WindowId window) const {
    XWindowAttributes attributes;
    XGetWindowAttributes(display_, window, &attributes);
    return Read(display_, window, 0, 0, attributes.width, attributes.height);
}

Program::Program(const VirtualScreen& screen, const std::string& executable,
                 const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment) {
    std::vector<std::string> command{executable};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // An entry given replaces the default of the same name (QT_QPA_PLATFORM=wayland, say).
    std::vector<std::string> variables(environment);
    // The name keeps its '=' and must match from the start, so a given WAYLAND_DISPLAY does not
    // count as DISPLAY. Spawn then lets these entries replace inherited ones.
    for (std::string fallback : {"DISPLAY=" + screen.Name(), std::string("QT_QPA_PLATFORM=xcb")}) {
        const std::string name = fallback.substr(0, fallback.find('=') + 1);
        if (std::none_of(environment.begin(), environment.end(),
                         [&](const std::string& given) { return given.starts_with(name); })) {
            variables.push_back(std::move(fallback));
        }
    }
    pid_ = Spawn(command, variables, nullptr);
}

Program::~Program() {
    if (Running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// Collects the exit status the first time the program is found to have ended. Later calls must
// answer from status_: the process is reaped by then, and another waitpid would fail and read as
// still running. A stopped program counts as running.
bool Program::Running() {
    if (status_) {
        return false;
    }
    int status = 0;
    const pid_t result = waitpid(pid_, &status, WNOHANG);
    if (result == pid_) {
        status_ = status;
        return false;
    }
    return true;
}

// A program that exits with 3 gives 3. One still running at the timeout and one ended by a signal
// both give nullopt; Running tells them apart.
std::optional<int> Program::WaitForExit(std::chrono::milliseconds timeout) {
    WaitUntil([&] { return !Running(); }, timeout);
    if (!status_ || !WIFEXITED(*status_)) {
        return std::nullopt;
    }
    return WEXITSTATUS(*status_);
}

int RunToEnd(const std::vector<std::string>& command, const std::vector<std::string>& environment,
             const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Sharing the descriptor gives both streams one file position, so neither overwrites the other
    // in the log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const pid_t pid = Spawn(command, environment, &actions);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // Waits without a time limit; a signal that interrupts the wait only restarts it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened gives no lines, just as an empty one does.
std::vector<std::string> LinesOf(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The condition is checked before the deadline, so it runs at least once even with a zero timeout,
// and once more after the last sleep. With a timeout of 100 ms and an interval of 30 ms, a quick
// condition is tried at about 0, 30, 60, 90 and 120 ms.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds interval) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(interval);
    }
}

} // namespace e2e
