// Input and inspection of the real window through its backend, for the cases that hold on every
// backend (shared_form_test.cpp). Each backend's window tests implement it: Qt's over Qt Test's
// events, Win32's over the window messages the system would deliver. Nothing of a window system
// appears here.
#pragma once

#include "BasicControls.h"
#include "Component.h"
#include "Form.h"
#include "FramePacer.h"
#include "Image.h"
#include "Panel.h"
#include "Types.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace window_test {

// Enter is the keypad's; Return the main keyboard's.
enum class Key {
    Left,
    Right,
    Up,
    Down,
    PageUp,
    PageDown,
    Home,
    End,
    Tab,
    ShiftTab,
    Space,
    Return,
    Enter
};

// What a key does while it is held: goes down, repeats, comes up.
enum class KeyStroke { Press, Repeat, Release };

enum class BarPart { LeftArrow, RightArrow, TrackLeft, TrackRight, Thumb };

// A font as a control has it: the face asked for, and the height of its characters in pixels.
struct FontSeen {
    std::string face;
    int pixelHeight = 0;
};

// What the screen shows of a control, 0xFFRRGGBB pixels row by row.
struct PixelsSeen {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

class Driver {
public:
    Driver() = default;
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;
    virtual ~Driver() = default;

    // Handles everything the window system and the layer have queued.
    virtual void ProcessEvents() = 0;
    // Waits until the shown form is on the screen and active.
    virtual bool WaitShown(const ui::TForm& form) = 0;

    // A mouse button goes down or up at a point in control's pixels, delivered as the window
    // system delivers it: to the control that holds the mouse, if one does, else to the control
    // under the point. The events queued meanwhile are handled before these return.
    virtual void Press(const ui::TControl& control, ui::TMouseButton button, ui::TPoint point,
                       ui::TShiftState shift = 0) = 0;
    virtual void Release(const ui::TControl& control, ui::TMouseButton button, ui::TPoint point,
                         ui::TShiftState shift = 0) = 0;
    // Press and release at one point, for controls that follow the mouse in a loop of their own
    // while it is down (the scroll bar).
    virtual void Click(const ui::TControl& control, ui::TPoint point,
                       ui::TMouseButton button = ui::mbLeft) = 0;
    // Two left clicks at one point, as quick as a double-click.
    virtual void DoubleClick(const ui::TControl& control, ui::TPoint point) = 0;
    // A left press at from, a move to to, a release there.
    virtual void Drag(const ui::TControl& control, ui::TPoint from, ui::TPoint to) = 0;
    // A key pressed and released, to the control that has the focus, with the modifier keys of
    // shift (ssShift, ssCtrl, ssAlt) held down around it, each pressed before the key and let go
    // after it, as the window system delivers them.
    virtual void Type(Key key, ui::TShiftState shift = 0) = 0;

    // A key's press, repeat or release queued for the control that has the focus, as the window
    // system queues input that comes while the program is busy: it is handled once the event
    // loop next turns (ProcessEvents), after the input queued before it.
    virtual void QueueKey(Key key, KeyStroke stroke) = 0;
    // Whether input the window system delivers waits to be handled.
    virtual bool InputWaiting() = 0;

    // A left press at a point, held down for a while and let go there, as a user holds down a
    // control that repeats what a press does while it is held (a scroll bar's arrow). Returns
    // once the release is handled.
    virtual void Hold(const ui::TControl& control, ui::TPoint point,
                      std::chrono::milliseconds time) = 0;

    // Makes the handling of an event throw where no handler of the program runs: raise runs,
    // once, the next time the clock that paces the images' frames is read, which the layer does
    // as a backend hands on an input event while an image's picture waits to show, and as a
    // backend paints an image. Whatever raise throws leaves from the backend there. An empty
    // raise takes back one that has not run. The same on every backend, as the pacing is.
    void RaiseInBackend(std::function<void()> raise) {
        if (!raise) {
            ui::SetFrameClock(nullptr);
            return;
        }
        ui::SetFrameClock([raise = std::move(raise)] {
            // Once: the steady clock from then on. The clock replaced is this one, kept to the
            // end.
            const std::function<void()> once = raise;
            const ui::FrameClock self = ui::SetFrameClock(nullptr);
            once();
            return std::chrono::steady_clock::now();
        });
    }

    // Where a part of a horizontal scroll bar is now, in its pixels.
    virtual ui::TRect Part(const ui::TScrollBar& bar, BarPart part) = 0;

    // The window system's own view of a control: its place in its native parent, the control
    // whose native object that parent is (nullptr for a form), whether it is on screen, its
    // text (a caption, an edit box's contents), its font.
    virtual ui::TRect NativeBounds(const ui::TControl& control) = 0;
    virtual const ui::TControl* NativeParent(const ui::TControl& control) = 0;
    virtual bool NativeVisible(const ui::TControl& control) = 0;
    virtual std::string NativeText(const ui::TControl& control) = 0;
    virtual FontSeen Font(const ui::TControl& control) = 0;
    // The form's client area on the screen.
    virtual ui::TRect NativeClient(const ui::TForm& form) = 0;
    // How many rows the window system's list knows of.
    virtual int NativeRowCount(const ui::TListBox& list) = 0;

    // The user resizes the form's window so that its client area has this size.
    virtual void ResizeClient(const ui::TForm& form, int width, int height) = 0;

    // What the screen shows of the control's client area, once everything pending has painted.
    virtual PixelsSeen Grab(const ui::TControl& control) = 0;
};

// The driver of the backend the tests run on.
Driver& TheDriver();

} // namespace window_test
