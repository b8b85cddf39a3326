// The process entry on Qt: brings up the window system and checks that the program can start on
// it, then hands over to the layer's main.
#include "Application.h"
#include "QtApplication.h"
#include "Reports.h"
#include "WinMain.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

int main(int argc, char** argv) {
    // Qt sees the program's name only: its own options (-style, -reverse, -platform, ...) on the
    // command line change nothing; the environment still chooses the platform.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    ui::qt::ShareOneHeapAmongThreads();
    ui::qt::BeforeApplication();
    ui::qt::StartupMessages startup(ui::TitleFromFileName(argc > 0 ? argv[0] : "Quorvel"));
    ui::qt::RequireMemoryToConnect();
    std::optional<ui::qt::GuardedApplication> app;
    try {
        app.emplace(qtArgc, qtArgv);
    } catch (const std::bad_alloc&) {
        ui::qt::EndOutOfMemoryAtStart("the window system could not be started");
    }
    const std::string programName = ui::TitleFromFileName(argv[0]);
    if (const std::string refusal = ui::qt::ScreenCannotShowTheWindow(programName);
        !refusal.empty()) {
        startup.Started();
        std::fprintf(stderr, "%s\n", refusal.c_str());
        return ui::qt::kExitNoDisplay;
    }
    if (!ui::qt::StartDrawingThreads()) {
        // Not a return: the application object's end would wait for the thread that never came.
        std::fprintf(stderr,
                     "%s: out of memory: the threads that paint the window could not start\n",
                     programName.c_str());
        std::fflush(stderr);
        std::_Exit(ui::qt::kExitOutOfMemory);
    }
    ui::qt::StartScreenReaderLink(programName);
    // What Qt said meanwhile is printed once the window shows; a start that memory cuts short
    // before then says one line alone.
    ui::qt::WhenTheWindowHasShown([&startup] { startup.Started(); });
    ui::qt::QuitOnTerminationSignals(/*processEndsWithTheLoop=*/true);
    ui::qt::DeliverEventsInOrder();
    ui::qt::EndWithTheWindowSystem();
    ui::qt::EndWithTheCompositor(programName);
    // What follows the program's name, as one line.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
    }
    // The forms go before the window system does; the way out is guarded once the loop is over.
    return ui::backend::RunProgram(nullptr, SW_SHOWNORMAL, commandLine.data(),
                                   &ui::qt::GuardTheWayOut);
}
