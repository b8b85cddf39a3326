// The Qt backend's set-up, for the process entry and for the window tests' own main.
#pragma once

namespace ui::qt {

// Has the window system hand over its events one at a time, in the order it made them, each with
// the window's size as it stood at that moment. Left to itself Qt reads a whole batch of window
// system events, drops all but the last size change of a batch and applies that one before
// delivering the batch's clicks, so a click made in a window that was being resized is routed by
// a size the window had at another moment, and may miss the control under the pointer. Call once,
// right after the QApplication is made.
void DeliverEventsInOrder();

// When the window system takes the main window away (another program destroys it, or cuts the
// program's connection), the program ends as if the window had been closed, with exit code 0.
// Call once, right after the QApplication is made. Where Qt is built without X11 there is nothing
// to watch.
void EndWithTheWindowSystem();

} // namespace ui::qt
