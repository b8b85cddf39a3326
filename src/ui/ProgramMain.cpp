// The layer's main, the same on every platform: the application object around the program's
// WinMain.
#include "Application.h"
#include "Reports.h"
#include "WinMain.h"

#include <memory>

namespace ui::backend {

int RunProgram(HINSTANCE instance, int showCommand, char* commandLine,
               const std::function<void()>& whenWinMainReturned) {
    auto application = std::make_unique<TApplication>(nullptr);
    Application = application.get();
    CmdShow = showCommand;
    const int exitCode = WinMain(instance, nullptr, commandLine, CmdShow);
    if (whenWinMainReturned) {
        whenWinMainReturned();
    }
    // The forms and their windows go before the window system and the process do.
    application.reset();
    Application = nullptr;
    return exitCode;
}

} // namespace ui::backend
