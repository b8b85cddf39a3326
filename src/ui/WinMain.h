// The program's entry point as the layer calls it, and the few system types it takes.
#pragma once

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using LPSTR = char*;

// Show commands: how the launcher asks the main window to appear.
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;

// Defined by the program. The layer's main calls it once the window system is up, with the show
// command the process was started with, and returns what it returns as the exit code.
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);
