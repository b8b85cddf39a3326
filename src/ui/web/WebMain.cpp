// The process entry in the browser: nothing of the page needs bringing up first
// (InitializeApplication finds the page's element), so the layer's main runs at once. The
// launcher's show command is the page's: the window is shown normal, filling the page; there is no
// command line.
#include "Reports.h"
#include "WinMain.h"

int main() {
    char commandLine[] = "";
    return ui::backend::RunProgram(nullptr, SW_SHOWNORMAL, commandLine);
}
