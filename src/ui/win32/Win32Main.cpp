// The process entry: the application object, then the program's WinMain.
//
// This file sees no Windows header: the program's WinMain is declared by the layer's own
// WinMain.h, whose show-command constants the Windows headers define as macros, and its C++
// linkage differs from the C one those headers give WinMain. It is declared here as WinMain.h
// declares it.
#include "Application.h"
#include "Win32Application.h"

#include <memory>

using HINSTANCE = HINSTANCE__*;
using LPSTR = char*;
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);

// A GUI program's C runtime calls main too; the command line is ignored.
int main() {
    auto application = std::make_unique<ui::TApplication>(nullptr);
    ui::Application = application.get();
    ui::CmdShow = ui::win32::StartupShowCommand();
    char noCommandLine[] = "";
    const int exitCode = WinMain(ui::win32::ProgramInstance(), nullptr, noCommandLine, ui::CmdShow);
    // The forms and their windows go before the process does.
    application.reset();
    ui::Application = nullptr;
    return exitCode;
}
