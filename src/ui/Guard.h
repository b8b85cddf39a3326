// Inside the layer, on every platform: the event guard and the pause in docking.
#pragma once

namespace ui {

// For the catch clauses of event handlers: the exception being handled is shown in the
// application's error box once control is back in the event loop, not inside the control's own
// event processing. Without an application object it is shown at once.
void ShowCurrentException() noexcept;

// Runs an event handler so that nothing it throws leaves it: the error box shows the exception
// and the event loop goes on. False when the handler threw.
template <class Handler> bool Guarded(Handler&& handler) noexcept {
    try {
        handler();
        return true;
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}

// Holds back all docking while it lives. A layout gives its settings one at a time; docking on
// the way would move controls by the settings read so far, and the order of controls on one side
// comes from their places.
class DockingPause {
public:
    DockingPause();
    ~DockingPause();
    DockingPause(const DockingPause&) = delete;
    DockingPause& operator=(const DockingPause&) = delete;

    static bool Active();
};

} // namespace ui
