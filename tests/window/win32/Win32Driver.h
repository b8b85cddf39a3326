// The window tests' driver on the Win32 backend, and what the Win32-only tests use of it.
#pragma once

#include "Driver.h"
#include "Win32_p.h"

#include <utility>

namespace window_test {

// The native window of a control.
HWND WindowOf(const ui::TControl& control);

// The Win32 fixture reaches this class by an unchecked static_cast from its Driver reference, so
// the driver behind it must really be this type.
class Win32Driver final : public Driver {
public:
    // Posted messages take effect here, so a test posts SC_CLOSE, calls this, and only then reads
    // TakeQuitRequest.
    void ProcessEvents() override;
    bool WaitShown(const ui::TForm& form) override;
    void Press(const ui::TControl& control, ui::TMouseButton button, ui::TPoint point,
               ui::TShiftState shift = 0) override;
    void Release(const ui::TControl& control, ui::TMouseButton button, ui::TPoint point,
                 ui::TShiftState shift = 0) override;
    // The point counts from the control's own corner: {10, 18} on a list with rows 13 high hits
    // the second row.
    void Click(const ui::TControl& control, ui::TPoint point,
               ui::TMouseButton button = ui::mbLeft) override;
    void DoubleClick(const ui::TControl& control, ui::TPoint point) override;
    void Drag(const ui::TControl& control, ui::TPoint from, ui::TPoint to) override;
    // No control is named, so the focus decides who gets the key; set it first.
    void Type(Key key, ui::TShiftState shift = 0) override;
    void QueueKey(Key key, KeyStroke stroke) override;
    bool InputWaiting() override;
    void Hold(const ui::TControl& control, ui::TPoint point,
              std::chrono::milliseconds time) override;
    ui::TRect Part(const ui::TScrollBar& bar, BarPart part) override;
    ui::TRect NativeBounds(const ui::TControl& control) override;
    const ui::TControl* NativeParent(const ui::TControl& control) override;
    bool NativeVisible(const ui::TControl& control) override;
    std::string NativeText(const ui::TControl& control) override;
    FontSeen Font(const ui::TControl& control) override;
    ui::TRect NativeClient(const ui::TForm& form) override;
    // The native list lags behind added items until events are processed, but drops cleared ones
    // at once.
    int NativeRowCount(const ui::TListBox& list) override;
    void ResizeClient(const ui::TForm& form, int width, int height) override;
    PixelsSeen Grab(const ui::TControl& control) override;

    // Whether the event loop was asked to end since the last call.
    bool TakeQuitRequest() { return std::exchange(quitRequested_, false); }

private:
    // Stays set until TakeQuitRequest clears it, hence the fixture's call in SetUp, which discards
    // a request left by an earlier test.
    bool quitRequested_ = false;
};

} // namespace window_test
