// The window tests' driver on the Win32 backend: the window messages the system would deliver,
// posted to the window it would deliver them to, and the windows' own state read back.
//
// Mouse messages go where the system sends them: to the window that holds the mouse (GetCapture)
// if one does, else to the window under the point (WindowFromPoint). They are posted, not sent,
// because some controls (the scroll bar) follow the mouse in a modal loop of their own from the
// press on and read the rest of the gesture from the queue.
#include "Win32Driver.h"

#include "FramePacer.h"
#include "Win32Application.h"
#include "Win32_p.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace window_test {

using ui::win32::WindowPeer;

HWND WindowOf(const ui::TControl& control) {
    return dynamic_cast<WindowPeer&>(control.Peer()).Window();
}

namespace {

// The control, of the form's own or the form itself, whose native window this is.
const ui::TControl* ControlOf(const ui::TForm& form, HWND window) {
    if (window == WindowOf(form)) {
        return &form;
    }
    for (int i = 0; i < form.ComponentCount(); ++i) {
        const auto* control = dynamic_cast<const ui::TControl*>(form.Components(i));
        if (control != nullptr && WindowOf(*control) == window) {
            return control;
        }
    }
    return nullptr;
}

const ui::TForm& FormOf(const ui::TControl& control) {
    const ui::TControl* top = &control;
    while (top->Parent() != nullptr) {
        top = top->Parent();
    }
    return dynamic_cast<const ui::TForm&>(*top);
}

// The device pixel at the middle of a layer pixel: the one that maps back to it on any scale.
int DeviceMiddle(int pixel, int dpi) {
    const long long twice = (2LL * pixel + 1) * dpi;
    const long long quotient = twice / (2 * USER_DEFAULT_SCREEN_DPI);
    return static_cast<int>(quotient * 2 * USER_DEFAULT_SCREEN_DPI > twice ? quotient - 1
                                                                           : quotient);
}

// A point in control's pixels (the layer's, from its top-left corner) on the screen.
POINT OnScreen(const ui::TControl& control, ui::TPoint point) {
    HWND window = WindowOf(control);
    RECT outer{};
    GetWindowRect(window, &outer);
    const int dpi = ui::win32::DpiOf(window);
    return POINT{outer.left + DeviceMiddle(point.x, dpi), outer.top + DeviceMiddle(point.y, dpi)};
}

WPARAM KeysHeld(ui::TShiftState shift) {
    WPARAM keys = 0;
    keys |= (shift & ui::ssShift) != 0 ? MK_SHIFT : 0;
    keys |= (shift & ui::ssCtrl) != 0 ? MK_CONTROL : 0;
    keys |= (shift & ui::ssLeft) != 0 ? MK_LBUTTON : 0;
    keys |= (shift & ui::ssRight) != 0 ? MK_RBUTTON : 0;
    keys |= (shift & ui::ssMiddle) != 0 ? MK_MBUTTON : 0;
    return keys;
}

WPARAM ButtonKey(ui::TMouseButton button) {
    return button == ui::mbLeft ? MK_LBUTTON : button == ui::mbRight ? MK_RBUTTON : MK_MBUTTON;
}

UINT DownMessage(ui::TMouseButton button) {
    return button == ui::mbLeft    ? WM_LBUTTONDOWN
           : button == ui::mbRight ? WM_RBUTTONDOWN
                                   : WM_MBUTTONDOWN;
}

UINT UpMessage(ui::TMouseButton button) {
    return button == ui::mbLeft    ? WM_LBUTTONUP
           : button == ui::mbRight ? WM_RBUTTONUP
                                   : WM_MBUTTONUP;
}

// Holds the keys' state as the thread sees it (GetKeyState) while it lives: Alt, Shift and Ctrl,
// which a posted message does not carry.
class HeldKeys {
public:
    HeldKeys(bool shift, bool alt, bool ctrl = false) {
        GetKeyboardState(saved_);
        BYTE state[256];
        std::copy(std::begin(saved_), std::end(saved_), std::begin(state));
        state[VK_SHIFT] = shift ? 0x80 : 0;
        state[VK_LSHIFT] = state[VK_SHIFT];
        state[VK_MENU] = alt ? 0x80 : 0;
        state[VK_LMENU] = state[VK_MENU];
        state[VK_CONTROL] = ctrl ? 0x80 : 0;
        state[VK_LCONTROL] = state[VK_CONTROL];
        SetKeyboardState(state);
    }
    ~HeldKeys() { SetKeyboardState(saved_); }
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

private:
    BYTE saved_[256];
};

// A key's message as the system posts it: the context bit (29) set while Alt is down, and on a
// release the previous state (bit 30) down and the transition (bit 31) up.
void PostKey(HWND target, UINT message, UINT virtualKey, bool extended, bool altDown) {
    const bool up = message == WM_KEYUP || message == WM_SYSKEYUP;
    LPARAM lParam = 1 | static_cast<LPARAM>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC)) << 16;
    lParam |= extended ? LPARAM{1} << 24 : 0;
    lParam |= altDown ? LPARAM{1} << 29 : 0;
    lParam |= up ? LPARAM{3} << 30 : 0;
    PostMessageW(target, message, virtualKey, lParam);
}

// The mouse message posted where the system would deliver it, at the screen point.
void PostMouse(UINT message, WPARAM keys, POINT screen) {
    HWND target = GetCapture();
    if (target == nullptr) {
        target = WindowFromPoint(screen);
    }
    if (target == nullptr) {
        return;
    }
    POINT client = screen;
    ScreenToClient(target, &client);
    PostMessageW(target, message, keys,
                 MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y)));
}

// The virtual key of a key, and whether it is one of the extended keys.
UINT VirtualKeyOf(Key key, bool& extended) {
    UINT virtualKey = VK_TAB;
    extended = true;
    switch (key) {
    case Key::Left:
        virtualKey = VK_LEFT;
        break;
    case Key::Right:
        virtualKey = VK_RIGHT;
        break;
    case Key::Up:
        virtualKey = VK_UP;
        break;
    case Key::Down:
        virtualKey = VK_DOWN;
        break;
    case Key::PageUp:
        virtualKey = VK_PRIOR;
        break;
    case Key::PageDown:
        virtualKey = VK_NEXT;
        break;
    case Key::Home:
        virtualKey = VK_HOME;
        break;
    case Key::End:
        virtualKey = VK_END;
        break;
    case Key::Tab:
    case Key::ShiftTab:
        extended = false;
        break;
    case Key::Space:
        virtualKey = VK_SPACE;
        extended = false;
        break;
    case Key::Return:
        virtualKey = VK_RETURN;
        extended = false;
        break;
    case Key::Enter:
        // The keypad's Enter is Return with the extended-key bit.
        virtualKey = VK_RETURN;
        break;
    }
    return virtualKey;
}

} // namespace

void Win32Driver::ProcessEvents() {
    // Posted tasks queue their successors; a few rounds let everything settle.
    for (int round = 0; round < 3; ++round) {
        if (!ui::win32::ProcessEvents()) {
            quitRequested_ = true;
        }
    }
}

bool Win32Driver::WaitShown(const ui::TForm& form) {
    HWND window = WindowOf(form);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        ProcessEvents();
        if (IsWindowVisible(window) && GetActiveWindow() == window &&
            GetForegroundWindow() == window) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void Win32Driver::Press(const ui::TControl& control, ui::TMouseButton button, ui::TPoint point,
                        ui::TShiftState shift) {
    const HeldKeys keys((shift & ui::ssShift) != 0, (shift & ui::ssAlt) != 0);
    PostMouse(DownMessage(button), KeysHeld(shift) | ButtonKey(button), OnScreen(control, point));
    ProcessEvents();
}

void Win32Driver::Release(const ui::TControl& control, ui::TMouseButton button, ui::TPoint point,
                          ui::TShiftState shift) {
    const HeldKeys keys((shift & ui::ssShift) != 0, (shift & ui::ssAlt) != 0);
    PostMouse(UpMessage(button), KeysHeld(shift), OnScreen(control, point));
    ProcessEvents();
}

void Win32Driver::Click(const ui::TControl& control, ui::TPoint point, ui::TMouseButton button) {
    const POINT screen = OnScreen(control, point);
    PostMouse(DownMessage(button), ButtonKey(button), screen);
    // The press's window takes the release: the one that holds the mouse once the press is
    // handled, which is the one under the point for every control that takes a press.
    HWND target = WindowFromPoint(screen);
    POINT client = screen;
    ScreenToClient(target, &client);
    PostMessageW(target, UpMessage(button), 0,
                 MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y)));
    ProcessEvents();
}

void Win32Driver::DoubleClick(const ui::TControl& control, ui::TPoint point) {
    const POINT screen = OnScreen(control, point);
    HWND target = WindowFromPoint(screen);
    // The system makes the second press a double-click only for windows whose class asks.
    const bool doubleClicks = (GetClassLongPtrW(target, GCL_STYLE) & CS_DBLCLKS) != 0;
    Press(control, ui::mbLeft, point);
    Release(control, ui::mbLeft, point);
    PostMouse(doubleClicks ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON, screen);
    ProcessEvents();
    Release(control, ui::mbLeft, point);
}

void Win32Driver::Drag(const ui::TControl& control, ui::TPoint from, ui::TPoint to) {
    const POINT start = OnScreen(control, from);
    const POINT end = OnScreen(control, to);
    HWND target = WindowFromPoint(start);
    const auto post = [target](UINT message, WPARAM keys, POINT screen) {
        POINT client = screen;
        ScreenToClient(target, &client);
        PostMessageW(target, message, keys,
                     MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y)));
    };
    // All of it to the pressed window, which holds the mouse from the press on.
    post(WM_LBUTTONDOWN, MK_LBUTTON, start);
    post(WM_MOUSEMOVE, MK_LBUTTON, end);
    post(WM_LBUTTONUP, 0, end);
    ProcessEvents();
}

void Win32Driver::Type(Key key, ui::TShiftState shift) {
    bool extended = true;
    const UINT virtualKey = VirtualKeyOf(key, extended);
    HWND target = GetFocus();
    if (target == nullptr) {
        return;
    }
    const bool shiftDown = key == Key::ShiftTab || (shift & ui::ssShift) != 0;
    const bool ctrl = (shift & ui::ssCtrl) != 0;
    const bool alt = (shift & ui::ssAlt) != 0;
    const HeldKeys keys(shiftDown, alt, ctrl);
    // The modifier keys go down before the key, Alt last, and come up after it, Alt first. With
    // Alt down and Ctrl not, the system posts its own key messages, WM_SYSKEYDOWN and
    // WM_SYSKEYUP, the release of Alt itself among them.
    const bool system = alt && !ctrl;
    if (shiftDown) {
        PostKey(target, WM_KEYDOWN, VK_SHIFT, false, false);
    }
    if (ctrl) {
        PostKey(target, WM_KEYDOWN, VK_CONTROL, false, false);
    }
    if (alt) {
        PostKey(target, system ? WM_SYSKEYDOWN : WM_KEYDOWN, VK_MENU, false, true);
    }
    PostKey(target, system ? WM_SYSKEYDOWN : WM_KEYDOWN, virtualKey, extended, alt);
    PostKey(target, system ? WM_SYSKEYUP : WM_KEYUP, virtualKey, extended, alt);
    if (alt) {
        PostKey(target, system ? WM_SYSKEYUP : WM_KEYUP, VK_MENU, false, false);
    }
    if (ctrl) {
        PostKey(target, WM_KEYUP, VK_CONTROL, false, false);
    }
    if (shiftDown) {
        PostKey(target, WM_KEYUP, VK_SHIFT, false, false);
    }
    ProcessEvents();
}

void Win32Driver::QueueKey(Key key, KeyStroke stroke) {
    HWND target = GetFocus();
    if (target == nullptr) {
        return;
    }
    bool extended = true;
    const UINT virtualKey = VirtualKeyOf(key, extended);
    // A repeat carries the key's previous state (bit 30) as down.
    LPARAM lParam = 1 | static_cast<LPARAM>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC)) << 16;
    lParam |= extended ? LPARAM{1} << 24 : 0;
    switch (stroke) {
    case KeyStroke::Press:
        PostMessageW(target, WM_KEYDOWN, virtualKey, lParam);
        break;
    case KeyStroke::Repeat:
        PostMessageW(target, WM_KEYDOWN, virtualKey, lParam | LPARAM{1} << 30);
        break;
    case KeyStroke::Release:
        PostMessageW(target, WM_KEYUP, virtualKey, lParam | LPARAM{3} << 30);
        break;
    }
}

namespace {

// The press that Hold lets go of once its time is up, and whether it has.
struct HeldPress {
    HWND window = nullptr;
    LPARAM place = 0;
    bool letGo = false;
};

HeldPress heldPress;

void CALLBACK LetGoOfTheHeldPress(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    heldPress.letGo = true;
    PostMessageW(heldPress.window, WM_LBUTTONUP, 0, heldPress.place);
}

} // namespace

void Win32Driver::Hold(const ui::TControl& control, ui::TPoint point,
                       std::chrono::milliseconds time) {
    const POINT screen = OnScreen(control, point);
    HWND target = WindowFromPoint(screen);
    POINT client = screen;
    ScreenToClient(target, &client);
    heldPress = HeldPress{
        target, MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y)), false};
    PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, heldPress.place);
    SetTimer(nullptr, 0, static_cast<UINT>(time.count()), LetGoOfTheHeldPress);
    // A control that follows the press in a loop of its own runs it in here, to the release;
    // with any other, the release comes once the time is up.
    const auto deadline = std::chrono::steady_clock::now() + time + std::chrono::seconds(10);
    do {
        ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (!heldPress.letGo && std::chrono::steady_clock::now() < deadline);
    ProcessEvents();
}

bool Win32Driver::InputWaiting() {
    MSG message;
    return PeekMessageW(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE) ||
           PeekMessageW(&message, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE);
}

ui::TRect Win32Driver::Part(const ui::TScrollBar& bar, BarPart part) {
    HWND window = WindowOf(bar);
    SCROLLBARINFO info{};
    info.cbSize = sizeof info;
    GetScrollBarInfo(window, OBJID_CLIENT, &info);
    const int width = info.rcScrollBar.right - info.rcScrollBar.left;
    const int height = info.rcScrollBar.bottom - info.rcScrollBar.top;
    const int arrow = info.dxyLineButton;
    RECT place{};
    switch (part) {
    case BarPart::LeftArrow:
        place = RECT{0, 0, arrow, height};
        break;
    case BarPart::RightArrow:
        place = RECT{width - arrow, 0, width, height};
        break;
    case BarPart::TrackLeft:
        place = RECT{arrow, 0, info.xyThumbTop, height};
        break;
    case BarPart::TrackRight:
        place = RECT{info.xyThumbBottom, 0, width - arrow, height};
        break;
    case BarPart::Thumb:
        place = RECT{info.xyThumbTop, 0, info.xyThumbBottom, height};
        break;
    }
    // In the layer's pixels, as the points given to the driver are.
    const int dpi = ui::win32::DpiOf(window);
    return ui::TRect(ui::win32::FromDevice(place.left, dpi), ui::win32::FromDevice(place.top, dpi),
                     ui::win32::FromDevice(place.right, dpi),
                     ui::win32::FromDevice(place.bottom, dpi));
}

ui::TRect Win32Driver::NativeBounds(const ui::TControl& control) {
    HWND window = WindowOf(control);
    RECT place{};
    GetWindowRect(window, &place);
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&place), 2);
    return ui::TRect(place.left, place.top, place.right, place.bottom);
}

const ui::TControl* Win32Driver::NativeParent(const ui::TControl& control) {
    HWND parent = GetAncestor(WindowOf(control), GA_PARENT);
    return ControlOf(FormOf(control), parent);
}

bool Win32Driver::NativeVisible(const ui::TControl& control) {
    return IsWindowVisible(WindowOf(control)) != FALSE;
}

std::string Win32Driver::NativeText(const ui::TControl& control) {
    return ui::win32::WindowText(WindowOf(control));
}

FontSeen Win32Driver::Font(const ui::TControl& control) {
    auto* font = reinterpret_cast<HFONT>(SendMessageW(WindowOf(control), WM_GETFONT, 0, 0));
    LOGFONTW description{};
    if (font == nullptr || GetObjectW(font, sizeof description, &description) == 0) {
        return {};
    }
    return FontSeen{ui::win32::Narrow(description.lfFaceName), std::abs(description.lfHeight)};
}

ui::TRect Win32Driver::NativeClient(const ui::TForm& form) {
    HWND window = WindowOf(form);
    RECT client{};
    GetClientRect(window, &client);
    MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
    return ui::TRect(client.left, client.top, client.right, client.bottom);
}

int Win32Driver::NativeRowCount(const ui::TListBox& list) {
    return static_cast<int>(SendMessageW(WindowOf(list), LB_GETCOUNT, 0, 0));
}

void Win32Driver::ResizeClient(const ui::TForm& form, int width, int height) {
    HWND window = WindowOf(form);
    RECT frame{0, 0, width, height};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ProcessEvents();
}

PixelsSeen Win32Driver::Grab(const ui::TControl& control) {
    ProcessEvents();
    HWND window = WindowOf(control);
    UpdateWindow(window);
    RECT client{};
    GetClientRect(window, &client);
    PixelsSeen seen;
    seen.width = client.right;
    seen.height = client.bottom;
    seen.pixels.resize(static_cast<std::size_t>(seen.width) *
                       static_cast<std::size_t>(seen.height));
    if (seen.pixels.empty()) {
        return seen;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = seen.width;
    info.bmiHeader.biHeight = -seen.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(window);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, seen.width, seen.height, screen, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    for (std::size_t i = 0; i < seen.pixels.size(); ++i) {
        seen.pixels[i] = pixels[i] | 0xFF000000u;
    }
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, screen);
    return seen;
}

Driver& TheDriver() {
    static Win32Driver driver;
    return driver;
}

} // namespace window_test
