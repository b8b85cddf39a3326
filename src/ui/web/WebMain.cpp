// The process entry in the browser: the application object, then the program's WinMain, whose
// event loop waits for the page's events (WebEventLoop.cpp). The launcher's show command is the
// page's: the window is shown normal, filling the page.
#include "WinMain.h"
#include "Window.h"

#include <memory>

int main() {
    auto application = std::make_unique<ui::TApplication>(nullptr);
    ui::Application = application.get();
    ui::CmdShow = SW_SHOWNORMAL;
    char commandLine[] = "";
    const int exitCode = WinMain(nullptr, nullptr, commandLine, ui::CmdShow);
    application.reset();
    ui::Application = nullptr;
    return exitCode;
}
