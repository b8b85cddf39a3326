// The Qt backend's own ends: what the program says and which status it ends with when there is no
// display, when its connection to the display breaks, and when a signal asks it to end.
#include "FormFixture.h"
#include "QtApplication.h"
#if QUORVEL_X11
#include "QtX11.h"
#endif

#include <QTimer>

#include <csignal>
#include <string>
#include <vector>

namespace window_test {
namespace {

#if QUORVEL_X11
TEST(DisplayConnection, OnlyTheServerClosingItEndsWithZero) {
    const struct {
        int xcbError;
        int status;
        const char* line;
    } cases[] = {
        {1, 0, "Quorvel: the display closed the connection; the window is gone"},
        {2, 2,
         "Quorvel: the connection to the display failed: an extension it needs is not "
         "supported"},
        {3, 2, "Quorvel: the connection to the display failed: out of memory"},
        {4, 2,
         "Quorvel: the connection to the display failed: a request longer than the server "
         "takes"},
        {5, 2, "Quorvel: the connection to the display failed: the display name could not be read"},
        {6, 2, "Quorvel: the connection to the display failed: the display has no such screen"},
        {7, 2,
         "Quorvel: the connection to the display failed: passing a file descriptor to the "
         "server failed"},
        {42, 2, "Quorvel: the connection to the display failed: error 42"},
    };
    for (const auto& c : cases) {
        const ui::qt::ConnectionEnd end = ui::qt::EndOfConnection(c.xcbError, "Quorvel");
        EXPECT_EQ(end.exitCode, c.status) << c.xcbError;
        EXPECT_EQ(end.line, c.line) << c.xcbError;
    }
}
#endif

TEST(NoDisplay, TheLineNamesThePlatformsReason) {
    const std::string fatal =
        "This application failed to start because no Qt platform plugin could be initialized. "
        "Reinstalling the application may fix this problem.\n\nAvailable platform plugins are: "
        "xcb.\n";
    const struct {
        std::vector<std::string> held;
        const char* line;
    } cases[] = {
        {{"qt.qpa.xcb: could not connect to display :55",
          "qt.qpa.plugin: Could not load the Qt platform plugin \"xcb\" in \"\" even though it "
          "was found."},
         "Quorvel: no display to open the window on (could not connect to display :55)"},
        // Nothing said before the fatal message: its first sentence is the reason.
        {{},
         "Quorvel: no display to open the window on (This application failed to start because no "
         "Qt platform plugin could be initialized. Reinstalling the application may fix this "
         "problem)"},
        {{"QStandardPaths: XDG_RUNTIME_DIR not set", "qt.qpa.xcb: could not connect to display "},
         "Quorvel: no display to open the window on (could not connect to display)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::qt::StartupMessages::NoDisplayLine("Quorvel", c.held, fatal), c.line);
    }
}

// The signals a session manager, a terminal's Ctrl+C and a closed terminal send end the event
// loop as closing the window does; the process lives on to return from WinMain.
TEST(TerminationSignals, EndTheEventLoopAndNotTheProcess) {
    ui::qt::QuitOnTerminationSignals();
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        ErrorBoxRecorder errors;
        ApplicationScope application;
        ui::Application->CreateForm(Form1);
        bool signalled = false;
        QTimer::singleShot(0, [&] {
            signalled = true;
            std::raise(signal);
        });
        // Should the signal not end the loop, this does, and the test fails below.
        QTimer watchdog;
        bool timedOut = false;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            timedOut = true;
            ui::Application->Terminate();
        });
        watchdog.start(5000);
        ui::Application->Run();
        EXPECT_TRUE(signalled);
        EXPECT_FALSE(timedOut);
        EXPECT_TRUE(errors.boxes.empty());
    }
}

} // namespace
} // namespace window_test
