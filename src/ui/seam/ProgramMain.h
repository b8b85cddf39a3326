// Inside the layer: the process entry's hand-over. Each backend's entry brings up what its
// platform owns (the window system, the show command and the command line as that platform gives
// them) and then calls this, once; what follows is the same on every platform.
#pragma once

#include "WinMain.h"

#include <functional>

namespace ui::backend {

// Makes the application object, sets ui::Application and ui::CmdShow (to showCommand), calls
// the program's WinMain with instance, commandLine (what follows the program's name) and
// showCommand, runs whenWinMainReturned if there is one, and then lets the application object,
// its forms and their windows go before the window system does. Returns what WinMain returned.
int RunProgram(HINSTANCE instance, int showCommand, char* commandLine,
               const std::function<void()>& whenWinMainReturned = {});

} // namespace ui::backend
