// A private X server with the real Quorvel on it, driven by XTest input events and read back
// through screenshots, as a person at the screen would use it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <vector>

struct _XDisplay;

namespace e2e {

// X window ids, kept apart from Xlib's header, whose macros clash with other libraries'.
using WindowId = unsigned long;

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Pixels of a screen area, 0xRRGGBB.
struct Screenshot {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y - top) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x - left)];
    }
    bool SavePng(const std::string& path) const;
};

// A window's WM_CLASS: the instance and the class name that window managers and task bars match
// it by.
struct WindowClass {
    std::string instance;
    std::string name;
};

// The size limits a window gives window managers in WM_NORMAL_HINTS; 0 where it gives none.
struct SizeLimits {
    int minWidth = 0;
    int minHeight = 0;
    int maxWidth = 0;
    int maxHeight = 0;
};

// One picture of a window's icon, 0xAARRGGBB, as the window announces it to task bars.
struct IconPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// A virtual screen served by Xvfb for the lifetime of the object.
class VirtualScreen {
public:
    explicit VirtualScreen(int width = 1280, int height = 1024);
    ~VirtualScreen();
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    const std::string& Name() const { return name_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // A viewable top-level window whose title is `title`, waiting up to `timeout` for it.
    std::optional<WindowId> FindWindow(const std::string& title,
                                       std::chrono::milliseconds timeout) const;
    // How many top-level windows are viewable, menus among them.
    int ViewableWindows() const;
    // The window's inside, in screen coordinates.
    ScreenRect Geometry(WindowId window) const;
    // The window's WM_CLASS, or nothing when it has none.
    std::optional<WindowClass> Class(WindowId window) const;
    // Every size of the window's icon, in the order the window gives them.
    std::vector<IconPicture> Icons(WindowId window) const;
    // A property of 32-bit items (the Motif hints, a list of atoms or cardinals), in order;
    // nothing when the window has no such property.
    std::optional<std::vector<unsigned long>> Property32(WindowId window,
                                                         const std::string& name) const;
    // The window's WM_NORMAL_HINTS size limits, or nothing when it has none.
    std::optional<SizeLimits> Limits(WindowId window) const;
    // The window that has the keyboard focus, or 0 (none) or 1 (the window under the pointer).
    WindowId KeyboardFocus() const;
    // Whether a window manager has announced itself on the screen.
    bool WindowManagerRunning() const;

    void MoveMouse(int x, int y) const;
    void Press(unsigned button) const;
    void Release(unsigned button) const;
    void Click(int x, int y, unsigned button = 1) const;
    void Key(unsigned long keysym, int times = 1) const;
    // Presses and lets go of the key the moment the server next maps a top-level window, before
    // the program that owns the window has heard that it is mapped: the program is held stopped
    // from when the server creates the window until the key has reached the server. Call
    // WatchMaps before what makes the window appear. False if no window was mapped in time.
    void WatchMaps() const;
    bool KeyAtNextMap(unsigned long keysym, pid_t program, std::chrono::milliseconds timeout) const;
    // Presses and holds the key, or lets it go: while it is held, the server repeats it at the
    // rate SetKeyRepeat sets.
    void KeyDown(unsigned long keysym) const;
    void KeyUp(unsigned long keysym) const;
    // Types the key at the window as scripts and on-screen keyboards do when told a window: each
    // of the press and the release goes through the keyboard (XTest) while the window has the
    // keyboard focus, and is sent to the window itself (XSendEvent) while it has not. A window
    // that closes on the press is gone by the release, and the release is lost: the server holds
    // the key down and repeats it at the window that has the focus then, until KeyUp.
    void KeyAsAScriptTypesIt(WindowId window, unsigned long keysym) const;
    // Sends a press or a release of the key straight to the window (XSendEvent), stamped with
    // `time` (0: none, as scripts send it).
    void SendKey(WindowId window, unsigned long keysym, bool press, unsigned long time = 0) const;
    // The server's key repeat: the first repeat `delay` after the press, then one every
    // `interval`.
    void SetKeyRepeat(std::chrono::milliseconds delay, std::chrono::milliseconds interval) const;
    // A click sent at once, without waiting: a burst of them queues up as a quick hand's would.
    // Sync() then waits until the server has taken them all.
    void QueueClick(int x, int y, unsigned button = 1) const;
    // Moves and sizes a top-level window (its inside) the way a window manager does, without
    // waiting.
    void QueueMoveResize(WindowId window, int x, int y, int width, int height) const;
    void Sync() const;
    // Asks the window to close the way a window manager's close button does.
    void RequestClose(WindowId window) const;
    // Takes the window away as another program can: destroys it, or cuts its owner's
    // connection to the server.
    void DestroyWindow(WindowId window) const;
    void KillClient(WindowId window) const;
    // Shows a plain window of another program at this place on the screen, above every other
    // window, filled with one colour (0xRRGGBB); DestroyWindow takes it away again.
    WindowId ShowOtherWindow(const ScreenRect& place, std::uint32_t colour) const;

    Screenshot Capture(int left, int top, int width, int height) const;
    // The window's own pixels, read from the window rather than the screen: a window of another
    // depth than the screen's (a dialog's, with an alpha channel) reads as undefined there.
    // Its left and top are 0.
    Screenshot CaptureWindow(WindowId window) const;

    // The X server itself: held stopped and let go on, as a debugger or a suspended machine holds
    // it; or killed, after which the screen answers nothing more.
    void StopServer() const;
    void ContinueServer() const;
    void KillServer();

private:
    pid_t server_ = -1;
    int width_ = 0;
    int height_ = 0;
    std::string name_;
    _XDisplay* display_ = nullptr;
};

// The program under test, started on a virtual screen.
class Program {
public:
    // Extra environment entries are NAME=value.
    Program(const VirtualScreen& screen, const std::string& executable,
            const std::vector<std::string>& arguments = {},
            const std::vector<std::string>& environment = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Running();
    pid_t Pid() const { return pid_; }
    // Waits for the process to end; its exit code, or nothing if it did not end in time or was
    // ended by a signal.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
    // The signal that ended the process, or 0 while it runs or when it exited.
    int EndingSignal() const { return status_ && WIFSIGNALED(*status_) ? WTERMSIG(*status_) : 0; }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Runs a command to its end, with these environment entries added, its output written to
// `log`; its exit status, or -1 when it ended by a signal.
int RunToEnd(const std::vector<std::string>& command, const std::vector<std::string>& environment,
             const std::string& log);

// The lines of a text file (a program's log), none if it cannot be read.
std::vector<std::string> LinesOf(const std::string& path);

// Polls `condition` every `interval` until it holds or `timeout` passes.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds interval = std::chrono::milliseconds(20));

} // namespace e2e
