/*
 * Starts a private Xvfb server and programs on it, feeds them XTest input and reads back the
 * pixels they draw. VirtualScreen owns the server process and the connection to it; a Program
 * takes the screen's name as its DISPLAY, so the screen has to be up first. Both start their child
 * through Spawn and reap it with waitpid. What happens in another process is awaited by polling
 * with WaitUntil. Input calls end in XSync, except the queueing ones, which leave that to a later
 * call.
 */
#include "XSession.h"

#include <QImage>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace e2e {

namespace {

using namespace std::chrono_literals;

// Starts a child with extraEnv laid over this process's environment and returns its pid, which the
// caller must reap. The first argument is used as the path itself, with no search of PATH. Entries
// of extraEnv have the form NAME=value.
pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnv,
            posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    std::vector<std::string> environment(extraEnv);
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable(*entry);
        // Names are compared up to and including the '=': an extra "DISPLAY=:5" drops the
        // inherited "DISPLAY=:0", eight characters being equal, but would keep "DISPLAYS=1".
        const bool overridden = std::any_of(extraEnv.begin(), extraEnv.end(), [&](auto& e) {
            return variable.compare(0, e.find('=') + 1, e, 0, e.find('=') + 1) == 0;
        });
        if (!overridden) {
            environment.push_back(variable);
        }
    }
    std::vector<char*> envp;
    // The pointers are taken only now that the list is complete, since a push_back that grows it
    // could move the strings.
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), envp.data());
    if (error != 0) {
        throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(error));
    }
    return pid;
}

// Copies the title because Xlib allocates the name and wants it back through XFree. A window
// without a title gives an empty string.
std::string WindowTitle(Display* display, Window window) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        std::string title(name);
        XFree(name);
        return title;
    }
    return {};
}

} // namespace

// At takes screen coordinates, so the image's pixel (0, 0) is At(left, top). The format expects
// 0xFF in the top byte, which the stored pixels lack. Returns false when the file cannot be
// written.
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

VirtualScreen::VirtualScreen() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Xvfb writes the display number it took to the descriptor given by -displayfd.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    server_ = Spawn({XVFB_PATH, "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten",
                     "tcp", "-noreset"},
                    {}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the write end closed, a server that dies early makes read return
    // 0. Left open, it would keep the loop below waiting for ever.
    close(pipeFds[1]);

    std::string number;
    char c = 0;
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
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor)) {
        throw std::runtime_error("the X server has no XTest extension");
    }
}

// Leaves the server first, then ends it. The polled waitpid both notices the exit and reaps the
// process.
VirtualScreen::~VirtualScreen() {
    if (display_) {
        XCloseDisplay(display_);
    }
    if (server_ > 0) {
        kill(server_, SIGTERM);
        // A server that does not end when asked is ended.
        if (!WaitUntil([&] { return waitpid(server_, nullptr, WNOHANG) == server_; }, 5s)) {
            kill(server_, SIGKILL);
            waitpid(server_, nullptr, 0);
        }
    }
}

std::optional<WindowId> VirtualScreen::FindWindow(const std::string& title,
                                                  std::chrono::milliseconds timeout) const {
    std::optional<WindowId> found;
    WaitUntil(
        [&] {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children,
                            &count)) {
                return false;
            }
            // Only direct children of the root are looked at, and the first one that is mapped and
            // has exactly this title wins.
            for (unsigned i = 0; i < count && !found; ++i) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display_, children[i], &attributes) &&
                    attributes.map_state == IsViewable &&
                    WindowTitle(display_, children[i]) == title) {
                    found = children[i];
                }
            }
            if (children) {
                XFree(children);
            }
            return found.has_value();
        },
        timeout);
    return found;
}

ScreenRect VirtualScreen::Geometry(WindowId window) const {
    XWindowAttributes attributes;
    XGetWindowAttributes(display_, window, &attributes);
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent window, so the origin is translated to
    // the root's coordinates instead.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return ScreenRect{x, y, attributes.width, attributes.height};
}

WindowId VirtualScreen::KeyboardFocus() const {
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus(display_, &focus, &revertTo);
    return focus;
}

// Screen -1 means the one the pointer is on. XSync returns once the server has handled the motion,
// not once a program has reacted to it.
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

void VirtualScreen::Click(int x, int y, unsigned button) const {
    MoveMouse(x, y);
    std::this_thread::sleep_for(20ms);
    Press(button);
    std::this_thread::sleep_for(20ms);
    Release(button);
    std::this_thread::sleep_for(20ms);
}

// Sends the bare key without modifiers, to whichever window has the focus. Thirty presses take at
// least 150 ms.
void VirtualScreen::Key(unsigned long keysym, int times) const {
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    for (int i = 0; i < times; ++i) {
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(5ms);
    }
}

// Nothing is flushed here, so several queued requests can reach the server in one burst, in the
// order they were made. Sync sends them and waits.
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

// Asks as a window manager does when its close button is used: the program gets the message and
// decides itself how to end.
void VirtualScreen::RequestClose(WindowId window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

void VirtualScreen::DestroyWindow(WindowId window) const {
    XDestroyWindow(display_, window);
    XSync(display_, False);
}

// Has the server cut the connection of the client that owns the window; the process gets no signal
// from this.
void VirtualScreen::KillClient(WindowId window) const {
    XKillClient(display_, window);
    XSync(display_, False);
}

// Reads from the root window, so whatever is visible there is included. The rectangle must lie
// wholly on the screen, or the server answers with an error instead of an image.
Screenshot VirtualScreen::Capture(int left, int top, int width, int height) const {
    XImage* image =
        XGetImage(display_, DefaultRootWindow(display_), left, top, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) {
        throw std::runtime_error("cannot read the screen");
    }
    Screenshot shot{left, top, width, height, {}};
    shot.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rows follow each other without padding: at width 607, the pixel at x 5, y 2 has
            // index 2 * 607 + 5 = 1219.
            shot.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(x)] =
                static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
        }
    }
    XDestroyImage(image);
    return shot;
}

Program::Program(const VirtualScreen& screen, const std::string& executable,
                 const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment) {
    std::vector<std::string> command{executable};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<std::string> variables{"DISPLAY=" + screen.Name(), "QT_QPA_PLATFORM=xcb"};
    variables.insert(variables.end(), environment.begin(), environment.end());
    pid_ = Spawn(command, variables, nullptr);
}

// Running comes first because a pid already reaped may belong to another process by now. The wait
// after the kill leaves no zombie.
Program::~Program() {
    if (Running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// waitpid hands out an exit status only once, so it is kept in status_, and later calls answer
// from there without asking again.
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

// Nothing is returned both when the time runs out and when a signal ended the program; only a
// normal exit gives a code.
std::optional<int> Program::WaitForExit(std::chrono::milliseconds timeout) {
    WaitUntil([&] { return !Running(); }, timeout);
    if (!status_ || !WIFEXITED(*status_)) {
        return std::nullopt;
    }
    return WEXITSTATUS(*status_);
}

// The condition is tested before the clock, so a timeout of 0 still tests once. The wait can
// overrun: with 50 ms and a quick condition, tests fall at about 0, 20, 40 and 60 ms, and the last
// one still counts.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
}

} // namespace e2e
