// What every peer of the Win32 backend shares: its window's making and ending, place and size in
// the layer's pixels at the screen's scale, visibility, focus, colours, and the notifications a
// child sends its parent handed back to the child.
#include "Win32_p.h"

#include <commctrl.h>

namespace ui::win32 {

namespace {

// The window property that leads from a window to its peer.
constexpr const wchar_t* kPeerProperty = L"QuorvelPeer";

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);

// Windows 10's per-window scale, where the system has it.
GetDpiForWindowFunction GetDpiForWindowIfAny() {
    static const auto function = [] {
        HMODULE user32 = GetModuleHandleW(L"user32.dll");
        FARPROC address = user32 != nullptr ? GetProcAddress(user32, "GetDpiForWindow") : nullptr;
        // Through a pointer to a function of no arguments, which any function pointer converts
        // to and from without a warning.
        return reinterpret_cast<GetDpiForWindowFunction>(reinterpret_cast<void (*)()>(address));
    }();
    return function;
}

using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

AdjustWindowRectExForDpiFunction AdjustWindowRectExForDpiIfAny() {
    static const auto function = [] {
        HMODULE user32 = GetModuleHandleW(L"user32.dll");
        FARPROC address =
            user32 != nullptr ? GetProcAddress(user32, "AdjustWindowRectExForDpi") : nullptr;
        return reinterpret_cast<AdjustWindowRectExForDpiFunction>(
            reinterpret_cast<void (*)()>(address));
    }();
    return function;
}

int ScreenDpi() {
    static const int dpi = [] {
        HDC screen = GetDC(nullptr);
        const int value = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
        if (screen != nullptr) {
            ReleaseDC(nullptr, screen);
        }
        return value > 0 ? value : USER_DEFAULT_SCREEN_DPI;
    }();
    return dpi;
}

// The window's rectangle inside its parent's client area, in device pixels.
RECT PlaceInParent(HWND window) {
    RECT place{};
    GetWindowRect(window, &place);
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

// Bounds inside a parent whose client area starts at origin in the form's client area, in the
// parent's device pixels. Edges, not sizes, are scaled, and from the form's corner, not the
// parent's: controls that meet in the layer meet on screen, and a child that fills its parent
// ends where the parent does, on any scale.
RECT DeviceRect(const TRect& bounds, TPoint origin, int dpi) {
    const int left = ToDevice(origin.x, dpi);
    const int top = ToDevice(origin.y, dpi);
    return RECT{ToDevice(origin.x + bounds.Left, dpi) - left,
                ToDevice(origin.y + bounds.Top, dpi) - top,
                ToDevice(origin.x + bounds.Right, dpi) - left,
                ToDevice(origin.y + bounds.Bottom, dpi) - top};
}

bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

int DpiOf(HWND window) {
    if (const GetDpiForWindowFunction getDpi = GetDpiForWindowIfAny();
        getDpi != nullptr && window != nullptr) {
        const UINT dpi = getDpi(window);
        if (dpi != 0) {
            return static_cast<int>(dpi);
        }
    }
    return ScreenDpi();
}

void AddFrame(RECT& client, DWORD style, DWORD exStyle, int dpi) {
    // The frame of the window's own scale where the system can tell it, else the screen's.
    if (const AdjustWindowRectExForDpiFunction adjust = AdjustWindowRectExForDpiIfAny();
        adjust != nullptr && adjust(&client, style, FALSE, exStyle, static_cast<UINT>(dpi))) {
        return;
    }
    AdjustWindowRectEx(&client, style, FALSE, exStyle);
}

int ToDevice(int value, int dpi) {
    return dpi == USER_DEFAULT_SCREEN_DPI ? value : MulDiv(value, dpi, USER_DEFAULT_SCREEN_DPI);
}

int FromDevice(int value, int dpi) {
    if (dpi == USER_DEFAULT_SCREEN_DPI) {
        return value;
    }
    const long long scaled = static_cast<long long>(value) * USER_DEFAULT_SCREEN_DPI;
    const long long quotient = scaled / dpi;
    return static_cast<int>(quotient * dpi > scaled ? quotient - 1 : quotient);
}

COLORREF ToColorRef(TColor color) {
    if (IsSystemColor(color)) {
        switch (color) {
        case clBtnFace:
            return GetSysColor(COLOR_BTNFACE);
        case clWindow:
            return GetSysColor(COLOR_WINDOW);
        default:
            return GetSysColor(COLOR_WINDOWTEXT);
        }
    }
    return RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
}

HBRUSH Brush::Get(TColor color) {
    if (brush_ != nullptr && color == color_) {
        return brush_;
    }
    Reset();
    color_ = color;
    if (color == clBtnFace || color == clWindow) {
        brush_ = GetSysColorBrush(color == clBtnFace ? COLOR_BTNFACE : COLOR_WINDOW);
        owned_ = false;
    } else {
        brush_ = CreateSolidBrush(ToColorRef(color));
        owned_ = true;
    }
    return brush_;
}

void Brush::Reset() {
    if (owned_ && brush_ != nullptr) {
        DeleteObject(brush_);
    }
    brush_ = nullptr;
    owned_ = false;
}

WindowPeer* WindowPeer::FromWindow(HWND window) {
    // A property of another program's window would lead nowhere in this one.
    if (window == nullptr || GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) {
        return nullptr;
    }
    return static_cast<WindowPeer*>(GetPropW(window, kPeerProperty));
}

void WindowPeer::Create(DWORD exStyle, const wchar_t* windowClass, DWORD style) {
    EnsureInitialized();
    const bool child = (style & WS_CHILD) != 0;
    // Control identifiers only have to differ among siblings; notifications are routed by window.
    static UINT_PTR nextId = 1000;
    const bool ownClass =
        windowClass == kFormClass || windowClass == kPanelClass || windowClass == kImageClass;
    HWND window = CreateWindowExW(
        exStyle, windowClass, L"", style, 0, 0, 0, 0, child ? ParkingWindow() : nullptr,
        child ? reinterpret_cast<HMENU>(nextId++) : nullptr, GetModuleHandleW(nullptr),
        ownClass ? static_cast<WindowPeer*>(this) : nullptr);
    if (window == nullptr) {
        throw Exception("The window system could not make a window");
    }
    if (!ownClass) {
        Attach(window);
        Subclass();
    }
}

void WindowPeer::Attach(HWND window) {
    window_ = window;
    SetPropW(window, kPeerProperty, static_cast<WindowPeer*>(this));
}

void WindowPeer::Detach() {
    if (window_ == nullptr) {
        return;
    }
    if (subclassed_) {
        RemoveWindowSubclass(window_, SubclassProc, 1);
        subclassed_ = false;
    }
    RemovePropW(window_, kPeerProperty);
    window_ = nullptr;
}

WindowPeer::~WindowPeer() {
    DestroyOwnWindow();
}

void WindowPeer::DestroyOwnWindow() {
    HWND window = window_;
    // Let go first: nothing the window hears while it goes reaches the peer being destroyed.
    Detach();
    if (window != nullptr) {
        DestroyWindow(window);
    }
}

String WindowText(HWND window) {
    if (window == nullptr) {
        return {};
    }
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return Narrow(text);
}

void WindowPeer::Subclass() {
    subclassed_ =
        SetWindowSubclass(window_, SubclassProc, 1,
                          reinterpret_cast<DWORD_PTR>(static_cast<WindowPeer*>(this))) != FALSE;
}

LRESULT CALLBACK WindowPeer::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR, DWORD_PTR data) {
    auto* peer = reinterpret_cast<WindowPeer*>(data);
    return GuardedMessage(window, message, [&]() -> LRESULT {
        if (message == WM_NCDESTROY) {
            peer->Detach();
            return DefSubclassProc(window, message, wParam, lParam);
        }
        if (LRESULT result = 0;
            message == WM_GETOBJECT && peer->AnswerAccessibleObject(wParam, lParam, result)) {
            return result;
        }
        return peer->ControlMessage(message, wParam, lParam);
    });
}

LRESULT WindowPeer::ControlMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefSubclassProc(window_, message, wParam, lParam);
}

LRESULT WindowPeer::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (ReflectToChild(message, wParam, lParam, result)) {
        return result;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

bool WindowPeer::Reflected(UINT, WPARAM, LPARAM, LRESULT&) {
    return false;
}

void WindowPeer::FocusedByTab() {}

void WindowPeer::PaintBackground(HDC dc) {
    if (window_ == nullptr) {
        return;
    }
    RECT client{};
    GetClientRect(window_, &client);
    HBRUSH brush = CreateSolidBrush(ToColorRef(Background()));
    FillRect(dc, &client, brush);
    DeleteObject(brush);
}

void WindowPeer::SetParent(ControlPeer* parent) {
    if (window_ == nullptr) {
        return;
    }
    auto* parentPeer = dynamic_cast<WindowPeer*>(parent);
    HWND newParent = parentPeer != nullptr ? parentPeer->Window() : ParkingWindow();
    if (newParent == nullptr || newParent == GetParent(window_)) {
        return;
    }
    if (parentPeer == nullptr) {
        // A parked control keeps no focus: the keys go back to its form.
        HWND focus = GetFocus();
        if (focus == window_ || IsChild(window_, focus)) {
            ::SetFocus(GetAncestor(window_, GA_ROOT));
        }
    }
    ::SetParent(window_, newParent);
    // The new place may have another scale and font.
    ApplyBounds();
    SendFont(window_, FontOf(newParent));
}

void WindowPeer::SetBounds(const TRect& bounds) {
    bounds_ = bounds;
    boundsSet_ = true;
    ApplyBounds();
}

TPoint LayerOrigin(HWND window) {
    TPoint origin{0, 0};
    // Up to the form, whose client area is where the layer's places start.
    for (HWND inside = window;
         inside != nullptr && (GetWindowLongPtrW(inside, GWL_STYLE) & WS_CHILD) != 0;
         inside = GetParent(inside)) {
        const WindowPeer* peer = WindowPeer::FromWindow(inside);
        if (peer == nullptr) {
            break;
        }
        const TRect bounds = peer->Bounds();
        origin.x += bounds.Left;
        origin.y += bounds.Top;
    }
    return origin;
}

void WindowPeer::ApplyBounds() {
    if (window_ == nullptr || !boundsSet_) {
        return;
    }
    const int dpi = Dpi();
    const RECT place = DeviceRect(bounds_, LayerOrigin(GetParent(window_)), dpi);
    SetWindowPos(window_, nullptr, place.left, place.top, place.right - place.left,
                 place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (dpi != USER_DEFAULT_SCREEN_DPI) {
        // The children's device places count from the form's corner: they follow a move.
        for (HWND child = GetWindow(window_, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
            if (WindowPeer* peer = FromWindow(child); peer != nullptr) {
                peer->ApplyBounds();
            }
        }
    }
}

TRect WindowPeer::Bounds() const {
    if (window_ == nullptr) {
        return bounds_;
    }
    const RECT place = PlaceInParent(window_);
    const int dpi = Dpi();
    if (dpi == USER_DEFAULT_SCREEN_DPI) {
        return TRect(place.left, place.top, place.right, place.bottom);
    }
    const TPoint origin = LayerOrigin(GetParent(window_));
    // The bounds as given, unless the window moved on its own since.
    if (boundsSet_ && place == DeviceRect(bounds_, origin, dpi)) {
        return bounds_;
    }
    const int left = ToDevice(origin.x, dpi);
    const int top = ToDevice(origin.y, dpi);
    return TRect(FromDevice(left + place.left, dpi) - origin.x,
                 FromDevice(top + place.top, dpi) - origin.y,
                 FromDevice(left + place.right, dpi) - origin.x,
                 FromDevice(top + place.bottom, dpi) - origin.y);
}

TRect WindowPeer::ClientArea() const {
    if (window_ == nullptr) {
        return {};
    }
    RECT client{};
    GetClientRect(window_, &client);
    const RECT place = PlaceInParent(window_);
    const TRect bounds = Bounds();
    const int dpi = Dpi();
    // A window without borders is as big inside as its bounds, which scaling the device pixels
    // back could miss by one.
    const int width =
        client.right == place.right - place.left ? bounds.Width() : FromDevice(client.right, dpi);
    const int height = client.bottom == place.bottom - place.top ? bounds.Height()
                                                                 : FromDevice(client.bottom, dpi);
    return TRect(0, 0, width, height);
}

int WindowPeer::ClientWidth() const {
    return ClientArea().Width();
}

int WindowPeer::ClientHeight() const {
    return ClientArea().Height();
}

void WindowPeer::SetVisible(bool visible) {
    if (window_ != nullptr) {
        ShowWindow(window_, visible ? SW_SHOWNA : SW_HIDE);
    }
}

bool WindowPeer::IsShown() const {
    return window_ != nullptr && IsWindowVisible(window_) != FALSE;
}

void WindowPeer::ColorChanged() {
    Invalidate();
}

void WindowPeer::SetTabStop(bool tabStop) {
    if (window_ == nullptr) {
        return;
    }
    const LONG_PTR style = GetWindowLongPtrW(window_, GWL_STYLE);
    SetWindowLongPtrW(window_, GWL_STYLE, tabStop ? style | WS_TABSTOP : style & ~WS_TABSTOP);
}

bool WindowPeer::HasFocus() const {
    return window_ != nullptr && IsFocusOf(window_);
}

void WindowPeer::SetFocus() {
    if (window_ != nullptr) {
        FocusWindow(window_);
    }
}

void WindowPeer::Invalidate() {
    if (window_ != nullptr) {
        InvalidateRect(window_, nullptr, TRUE);
    }
}

void WindowPeer::SetAccessibleText(const String& name, const String& description) {
    accessibleName_ = name;
    accessibleDescription_ = description;
}

void WindowPeer::NameForScreenReaders(const String& name) {
    if (window_ != nullptr) {
        SetWindowTextW(window_, Widen(name).c_str());
    }
}

bool ReflectToChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    HWND child = nullptr;
    switch (message) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        // Menus, accelerators and a window's own scroll bars send these with no control.
        child = reinterpret_cast<HWND>(lParam);
        break;
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item.CtlType != ODT_MENU) {
            child = item.hwndItem;
        }
        break;
    }
    default:
        return false;
    }
    WindowPeer* peer = WindowPeer::FromWindow(child);
    return peer != nullptr && peer->Reflected(message, wParam, lParam, result);
}

namespace {

LRESULT PeerMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto& create = *reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (auto* peer = static_cast<WindowPeer*>(create.lpCreateParams); peer != nullptr) {
            peer->Attach(window);
        }
    }
    WindowPeer* peer = WindowPeer::FromWindow(window);
    if (peer == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        peer->Detach();
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (LRESULT result = 0;
        message == WM_GETOBJECT && peer->AnswerAccessibleObject(wParam, lParam, result)) {
        return result;
    }
    return peer->HandleMessage(message, wParam, lParam);
}

} // namespace

LRESULT AnswerAfterFailure(HWND window, UINT message) noexcept {
    switch (message) {
    case WM_PAINT:
        // Not asked for again and again; the next change repaints.
        ValidateRect(window, nullptr);
        return 0;
    // A window whose making failed is not made; its maker says so.
    case WM_NCCREATE:
        return FALSE;
    case WM_CREATE:
        return -1;
    // The session is not held up by it.
    case WM_QUERYENDSESSION:
        return TRUE;
    default:
        return 0;
    }
}

LRESULT CALLBACK PeerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return GuardedMessage(window, message,
                          [&] { return PeerMessage(window, message, wParam, lParam); });
}

} // namespace ui::win32
