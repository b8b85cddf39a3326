// Inside the layer: the calls a backend makes into it, and no others. Peers.h is the other half,
// what the layer asks of a backend. The first call is the process entry's, into the layer's main;
// the others are reports. Each report runs what the program does about it (its event handler, the
// docking, the end) through the one dispatch guard below, so nothing the program throws reaches
// the window system: the error box shows it once control is back in the event loop, and the loop
// goes on.
//
// This folder is on the layer's and the backends' include path only; the program cannot call
// these.
#pragma once

#include "Component.h"
#include "Dispatch.h"

#include <utility>

#include <functional>

struct HINSTANCE__;

namespace ui {

class TButton;
class TForm;
class TImage;
class TScrollBar;

namespace backend {

// The layer's main, the same on every platform. A backend's process entry brings up what its
// platform owns (the window system, the show command and the command line as that platform gives
// them) and then calls this, once. It makes the application object, sets ui::Application and
// ui::CmdShow (to showCommand), calls the program's WinMain with instance, commandLine (what
// follows the program's name) and showCommand, runs whenWinMainReturned if there is one, and
// then lets the application object, its forms and their windows go, before the window system
// does. Returns what WinMain returned.
int RunProgram(HINSTANCE__* instance, int showCommand, char* commandLine,
               const std::function<void()>& whenWinMainReturned = {});

} // namespace backend

namespace backend::report {

// A click, Space, Return or keypad Enter on a button.
void Clicked(TButton& button);
// The scroll bar's position changed; the peer has already moved the thumb. When the program's
// handler throws, the press that moved it ends (no auto-repeat or drag goes on).
void PositionChanged(TScrollBar& bar);
// A release the image receives, in its pixels.
void ImageReleased(TImage& image, TMouseButton button, TShiftState shift, int x, int y);
// The form's client area changed size: the form docks its controls.
void Resized(TForm& form);
// The user or the window system closed the window.
void CloseRequested(TForm& form);
// Another program took the window away; the main form's going ends the program, status 0.
void WindowGone(TForm& form);
// The session or a signal asks the program to end: every event loop ends, as after a close.
void QuitRequested();
// Input is about to be handled: images whose picture changed paint now if their last frame is a
// display refresh old, so that a figure keeps moving while input keeps coming.
void InputComing();
// The image has just painted its picture.
void ImagePainted(TImage& image);

// For a catch clause at a backend's entry (a window procedure, a posted task): shows the
// exception being handled, as the dispatch guard does.
inline void CaughtException() noexcept {
    ShowCurrentException();
}

// The dispatch guard (Dispatch.h), for a backend's entries that must let nothing through.
template <class Handler> bool Guarded(Handler&& handler) noexcept {
    return Dispatched(std::forward<Handler>(handler));
}

} // namespace backend::report
} // namespace ui
