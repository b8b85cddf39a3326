// The Qt backend's set-up, for the process entry and for the window tests' own main: the start
// (QtStartup.cpp, QtMemory.cpp, QtAccessible.cpp), the window system's part (QtX11.cpp or
// QtWithoutX11.cpp, QtWayland.cpp) and the end (QtApplication.cpp).
#pragma once

#include <QApplication>

#include <functional>
#include <string>
#include <vector>

namespace ui::qt {

// The program's exit statuses besides 0, as the manual page gives them.
constexpr int kExitNoDisplay = 1;     // there was no display to open the window on
constexpr int kExitDisplayFailed = 2; // the connection to the display failed while it ran
constexpr int kExitOutOfMemory = 3;   // memory ran out where the program could not go on

// The program's application object. An exception that escapes the handling of one event ends
// that event alone: it is shown in the error box once control is back in the event loop, and the
// loop goes on, as with the program's own handlers. Qt throws std::bad_alloc when it runs out of
// memory; left to leave Qt's event loop, that would end the program and lose every point.
class GuardedApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

// Starts, once, every thread Qt's painting and image conversion will use, and keeps them for the
// program's life. False when one of them could not start: painting would then wait for ever, and
// so would the end of the application object; the caller ends the process at once.
bool StartDrawingThreads();

// Makes Qt's link to screen readers (over D-Bus, from a thread of its own) while the program
// starts, after the drawing threads. Qt would make it when the first control is named, and wait
// without end for a thread that could not start; here such a thread ends the program with one
// line and kExitOutOfMemory instead.
void StartScreenReaderLink(const std::string& programName);

// What Qt says while the QApplication is made, held back: should the platform fail to start
// (no display to connect to), the program says so in one line of its own, naming Qt's reason,
// and ends with kExitNoDisplay instead of Qt's abort. Once Started() is called, what was held
// back is printed as it would have been, and Qt's messages go their usual way.
class StartupMessages {
public:
    explicit StartupMessages(std::string programName);
    ~StartupMessages();
    StartupMessages(const StartupMessages&) = delete;
    StartupMessages& operator=(const StartupMessages&) = delete;

    void Started();
    // The one line for a platform that failed to start, from the messages Qt gave before its
    // fatal one and that fatal one.
    static std::string NoDisplayLine(const std::string& programName,
                                     const std::vector<std::string>& held,
                                     const std::string& fatal);
};

// Whether the screen can show the window: Qt paints nothing on a screen of fewer than 15 bits a
// pixel (8-bit palette visuals), so the program would run blind. Empty when it can; else the one
// line to say why not, to end with kExitNoDisplay.
std::string ScreenCannotShowTheWindow(const std::string& programName);

// SIGTERM, SIGINT and SIGHUP (a session manager's end, Ctrl+C in a terminal, a closed terminal)
// end the program through its event loop, as closing the window does, with exit code 0, before
// any input still queued; and within a second whatever happens on the way out, a display that
// does not answer included. Call once, after the QApplication is made; processEndsWithTheLoop
// for the program itself, whose process ends once its loop has: the end a signal started is then
// watched until the process has ended.
void QuitOnTerminationSignals(bool processEndsWithTheLoop = false);

// The program's way out once WinMain has returned (the forms, the application object, the
// display connection) is given a second at most, after which the process ends with exit code 0:
// a display that no longer answers would hold it for ever. Only where the process ends with its
// loop (see QuitOnTerminationSignals).
void GuardTheWayOut();

// Ends a start that memory cut short: one line on stderr, "<program>: out of memory: <what>",
// written without taking memory, and kExitOutOfMemory.
[[noreturn]] void EndOutOfMemoryAtStart(const char* what) noexcept;

// Runs then once the main window has first had room to show, or at once if it has.
void WhenTheWindowHasShown(std::function<void()> then);

// Before any thread starts: the threads share the process's one heap, so that what the start
// needs of the address space is what it asks for (see QtMemory.cpp).
void ShareOneHeapAmongThreads();

// Connecting to the display loads the window system's libraries and reads its locale data, some
// 15 MiB, which neither Qt nor those libraries survive running out of on the way: the start ends
// with one line and kExitOutOfMemory unless twice as much can be had. Call right before the
// QApplication is made.
void RequireMemoryToConnect();

// What the window system part needs before the QApplication is made. On X11: no shared memory
// for the window's pixels (see QtX11.cpp).
void BeforeApplication();

// On X11, has the window system hand over its events one at a time, in the order it made them,
// each with the window's size as it stood at that moment. Left to itself Qt's X11 platform reads a
// whole batch of events, drops all but the last size change of a batch and applies that one
// before delivering the batch's clicks, so a click made in a window that was being resized is
// routed by a size the window had at another moment, and may miss the control under the pointer.
// Elsewhere the events keep Qt's own queue, which keeps their order: Qt's Wayland platform reports
// a new size while it holds the lock that the window's next paint takes, so a paint run at once,
// inside that report, would wait on its own caller for ever. Call once, right after the
// QApplication is made.
void DeliverEventsInOrder();

// When the window system takes the main window away (another program destroys it, or cuts the
// program's connection), the program ends as if the window had been closed, with exit code 0;
// a connection that failed otherwise ends it with kExitDisplayFailed. Either comes at once, ahead
// of any input still queued, with one line saying why. Call once, right after the QApplication
// is made. Where Qt is built without X11 there is nothing to watch.
void EndWithTheWindowSystem();

// On Wayland, when the connection to the compositor breaks (the compositor went away), the
// program ends with kExitDisplayFailed and one line of its own in place of Qt's. Call once, right
// after the QApplication is made; elsewhere it does nothing.
void EndWithTheCompositor(const std::string& programName);

} // namespace ui::qt
