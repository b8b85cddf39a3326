// The program's entry: the application object, its one window, and the event loop.
#include "Application.h"
#include "Text.h"
#include "WinMain.h"
#include "uMain.h"

using ui::Application;
using ui::Exception;

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    } catch (Exception& exception) {
        Application->ShowException(exception);
    } catch (...) {
        Application->ShowException(Exception(""));
    }
    return 0;
}
