// The Win32 backend as the process entry sees it, without the Windows headers: the entry also
// sees the program's WinMain, whose declaration those headers would clash with.
#pragma once

struct HINSTANCE__;

namespace ui::win32 {

// The executable's module handle.
HINSTANCE__* ProgramInstance();
// How the launcher asked the main window to appear: the start-up information's show command if
// it gives one, else SW_SHOWNORMAL.
int StartupShowCommand();
// Handles every message queued now, as the event loop does; false once the loop was asked to end
// (the quit message is taken off the queue).
bool ProcessEvents();

} // namespace ui::win32
