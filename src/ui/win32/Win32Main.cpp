// The process entry on Win32: the show command and the command line as Windows gives them, then
// the layer's main.
//
// This file sees no Windows header: the layer's WinMain.h, which ProgramMain.h brings in,
// declares the program's WinMain and the show-command constants, which the Windows headers define
// as macros and with a C linkage of WinMain's that differs from the C++ one here.
#include "ProgramMain.h"
#include "Win32Application.h"

#include <string>

// A GUI program's C runtime calls main too; its arguments are read from Windows instead.
int main() {
    std::string commandLine = ui::win32::ProgramArguments();
    return ui::backend::RunProgram(ui::win32::ProgramInstance(), ui::win32::StartupShowCommand(),
                                   commandLine.data());
}
