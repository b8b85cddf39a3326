// The Win32 backend as the process entry sees it, without the Windows headers: the entry also
// sees the program's WinMain, whose declaration those headers would clash with.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

struct HINSTANCE__;

namespace ui::win32 {

// The executable's module handle.
HINSTANCE__* ProgramInstance();
// How the launcher asked the main window to appear, from the start-up information: normal
// (SW_SHOWNORMAL), minimised (SW_SHOWMINIMIZED) or maximised (SW_SHOWMAXIMIZED).
int StartupShowCommand();
// What follows the program's name on the process's command line, as WinMain is given it: from
// Windows' own wide command line, in UTF-8.
std::string ProgramArguments();
// What follows the program's name in commandLine: the name runs to the closing quote when it
// starts with one, else to the first blank; the blanks after it are passed over.
std::string ArgumentsOf(std::wstring_view commandLine);
// Handles every message queued now, as the event loop does; false once the loop was asked to end
// (the quit message is taken off the queue).
bool ProcessEvents();

} // namespace ui::win32
