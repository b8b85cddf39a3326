// Inside the layer: the one guard around what the program does about an event. What a handler
// throws never reaches the window system: the error box shows it once control is back in the
// event loop, and the loop goes on. Every report of a backend (seam/Reports.h) runs through it,
// as do the events the layer raises itself (a form's OnCreate, a button's Click).
#pragma once

namespace ui {

// For a catch clause: shows the exception being handled in the application's error box once
// control is back in the event loop; at once when there is no application object.
void ShowCurrentException() noexcept;

// Runs handler so that nothing it throws leaves it. False when it threw.
template <class Handler> bool Dispatched(Handler&& handler) noexcept {
    try {
        handler();
        return true;
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}

} // namespace ui
