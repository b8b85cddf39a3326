// The process entry on Win32: the show command and the command line as Windows gives them, then
// the layer's main.
#include "Reports.h"
#include "Win32Application.h"

#include <string>

// A GUI program's C runtime calls main too; its arguments are read from Windows instead.
int main() {
    std::string commandLine = ui::win32::ProgramArguments();
    return ui::backend::RunProgram(ui::win32::ProgramInstance(), ui::win32::StartupShowCommand(),
                                   commandLine.data());
}
