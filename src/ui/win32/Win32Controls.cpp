// The standard controls, as Windows' own: a push button, a single-line edit box, a list box that
// reads its items where the layer keeps them, and a scroll bar. Each reports what its parent hears
// from it (a click, a scroll) through the notification handed back to its peer.
#include "Win32_p.h"

#include "BasicControls.h"

#include <ole2.h>
#include <oleacc.h>
#include <windowsx.h>

#include <algorithm>
#include <memory>

namespace ui::win32 {

namespace {

class Win32Button final : public WindowPeer, public backend::ButtonPeer {
public:
    long AccessibleRole() const override { return ROLE_SYSTEM_PUSHBUTTON; }
    explicit Win32Button(TButton& button) : button_(button) {
        Create(0, L"BUTTON", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON);
    }

    TColor Background() const override { return button_.Color(); }
    String Caption() const override { return WindowText(window_); }
    void SetCaption(const String& caption) override {
        if (window_ != nullptr) {
            SetWindowTextW(window_, Widen(caption).c_str());
        }
    }

    bool Reflected(UINT message, WPARAM wParam, LPARAM, LRESULT& result) override {
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
            backend::report::Clicked(button_);
            result = 0;
            return true;
        }
        return false;
    }

protected:
    // The button clicks itself on Space; Return and keypad Enter click it too, as they do a
    // focused button in a dialog box. A key held down clicks once: its repeats, which carry the
    // key's previous state (bit 30) as down, are passed over. With Shift or Ctrl held, Return is
    // not the button's (with Alt it comes as a system key, which is not either).
    LRESULT ControlMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_KEYDOWN && wParam == VK_RETURN && GetKeyState(VK_SHIFT) >= 0 &&
            GetKeyState(VK_CONTROL) >= 0) {
            if ((lParam & (LPARAM{1} << 30)) == 0) {
                backend::report::Clicked(button_);
            }
            return 0;
        }
        if (message == WM_CHAR && wParam == L'\r') {
            return 0;
        }
        return WindowPeer::ControlMessage(message, wParam, lParam);
    }

private:
    TButton& button_;
};

// Paints an edit box or list box in its control's colour, with the form's text colour.
LRESULT ControlColors(HDC dc, HWND window, TColor color, Brush& brush) {
    SetBkColor(dc, ToColorRef(color));
    SetTextColor(dc, TextColorOf(window));
    return reinterpret_cast<LRESULT>(brush.Get(color));
}

class Win32Edit final : public WindowPeer, public backend::EditPeer {
public:
    long AccessibleRole() const override { return ROLE_SYSTEM_TEXT; }
    explicit Win32Edit(TEdit& edit) : edit_(edit) {
        Create(WS_EX_CLIENTEDGE, L"EDIT", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL);
    }

    TColor Background() const override { return edit_.Color(); }
    String Text() const override { return WindowText(window_); }
    void SetText(const String& text) override {
        if (window_ != nullptr) {
            SetWindowTextW(window_, Widen(text).c_str());
        }
    }

    bool Reflected(UINT message, WPARAM wParam, LPARAM, LRESULT& result) override {
        if (message == WM_CTLCOLOREDIT || message == WM_CTLCOLORSTATIC) {
            result = ControlColors(reinterpret_cast<HDC>(wParam), window_, edit_.Color(), brush_);
            return true;
        }
        return false;
    }

    // Tabbing into an edit box selects its text, ready to be typed over.
    void FocusedByTab() override {
        if (window_ != nullptr) {
            SendMessageW(window_, EM_SETSEL, 0, -1);
        }
    }

private:
    TEdit& edit_;
    Brush brush_;
};

// A list box with no data of its own (LBS_NODATA): it knows only how many items there are and
// asks for each one's text when it paints it, so a million items cost the list box nothing.
class Win32ListBox final : public WindowPeer, public backend::ListBoxPeer {
public:
    long AccessibleRole() const override { return ROLE_SYSTEM_LIST; }
    explicit Win32ListBox(TListBox& list) : list_(list) {
        Create(WS_EX_CLIENTEDGE, L"LISTBOX",
               WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NODATA | LBS_OWNERDRAWFIXED |
                   LBS_NOINTEGRALHEIGHT);
        ApplyItemHeight();
    }

    TColor Background() const override { return list_.Color(); }

    // The list box tells of a million appended items at once, in one message.
    void SetCount(int count) override {
        shown_ = count;
        if (window_ != nullptr) {
            SendMessageW(window_, LB_SETCOUNT, static_cast<WPARAM>(count), 0);
            InvalidateRect(window_, nullptr, TRUE);
        }
    }

    void SetItemHeight(int height) override {
        itemHeight_ = height;
        ApplyItemHeight();
    }

    void ApplyBounds() override {
        WindowPeer::ApplyBounds();
        ApplyItemHeight();
    }

    // Screen readers read the rows from the items, which the list box does not hold: as many as
    // it knows of, each with its text, its state and its place.
    int AccessibleItemCount() const override { return shown_; }
    String AccessibleItemText(int index) const override {
        const TStrings& items = *list_.Items();
        return index < items.Count() ? String(items.View(index)) : String();
    }
    long AccessibleItemState(int index) const override {
        long state = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;
        if (window_ == nullptr) {
            return state;
        }
        if (SendMessageW(window_, LB_GETCURSEL, 0, 0) == index) {
            state |= STATE_SYSTEM_SELECTED;
        }
        if (GetFocus() == window_ && SendMessageW(window_, LB_GETCARETINDEX, 0, 0) == index) {
            state |= STATE_SYSTEM_FOCUSED;
        }
        RECT item{};
        RECT client{};
        RECT shown{};
        if (SendMessageW(window_, LB_GETITEMRECT, static_cast<WPARAM>(index),
                         reinterpret_cast<LPARAM>(&item)) == LB_ERR ||
            !GetClientRect(window_, &client) || !IntersectRect(&shown, &item, &client)) {
            state |= STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN;
        }
        return state;
    }
    bool AccessibleItemPlace(int index, RECT& screen) const override {
        if (window_ == nullptr || SendMessageW(window_, LB_GETITEMRECT, static_cast<WPARAM>(index),
                                               reinterpret_cast<LPARAM>(&screen)) == LB_ERR) {
            return false;
        }
        MapWindowPoints(window_, HWND_DESKTOP, reinterpret_cast<POINT*>(&screen), 2);
        return true;
    }

    bool Reflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        switch (message) {
        case WM_DRAWITEM:
            DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            result = TRUE;
            return true;
        case WM_CTLCOLORLISTBOX:
            result = ControlColors(reinterpret_cast<HDC>(wParam), window_, list_.Color(), brush_);
            return true;
        default:
            return false;
        }
    }

private:
    void ApplyItemHeight() {
        if (window_ != nullptr) {
            // A list box's items are at most 255 pixels high.
            const int height = std::clamp(ToDevice(itemHeight_, Dpi()), 1, 255);
            SendMessageW(window_, LB_SETITEMHEIGHT, 0, MAKELPARAM(height, 0));
        }
    }

    void DrawItem(const DRAWITEMSTRUCT& item) {
        HDC dc = item.hDC;
        RECT area = item.rcItem;
        const TStrings& items = *list_.Items();
        if (item.itemID != static_cast<UINT>(-1) &&
            item.itemID < static_cast<UINT>(items.Count())) {
            const bool selected = (item.itemState & ODS_SELECTED) != 0;
            FillRect(dc, &area,
                     selected ? GetSysColorBrush(COLOR_HIGHLIGHT) : brush_.Get(list_.Color()));
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : TextColorOf(window_));
            const std::wstring text = Widen(items.View(static_cast<int>(item.itemID)));
            RECT textArea = area;
            textArea.left += ToDevice(2, Dpi());
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textArea,
                      DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
        if ((item.itemState & ODS_FOCUS) != 0) {
            DrawFocusRect(dc, &area);
        }
    }

    TListBox& list_;
    Brush brush_;
    int itemHeight_ = 13;
    // The items the list box knows of.
    int shown_ = 0;
};

// The window of the scroll bar that follows a press of the middle button in the control's own
// loop, while it does.
HWND& MiddlePressed() {
    static HWND bar = nullptr;
    return bar;
}

// The scroll bar control. Windows moves its thumb and sends its parent a scroll code for each
// click, drag step and key; the peer turns the code into a position and reports the change.
//
// The control's keys step it whatever modifier keys are held. With Alt down the system sends
// them as WM_SYSKEYDOWN, which the control passes by; the peer hands them to it as the plain key,
// and on to the system's own handling too, which would otherwise take Alt, let go, as a press of
// Alt alone and open the window's menu.
//
// A key held down repeats, and each repeat the control takes moves it by one step, as a press
// does. When a step takes longer than the key takes to repeat (a redraw of a large figure), the
// repeats that come in meanwhile wait in the queue; a repeat with another message of its key
// (a later repeat, or the release) already queued behind it is passed over, so the control takes
// at most one repeat for each step it finishes, the picture of each step shows before the next
// one starts (BeforeInput), and the control stops with the step under way when the key is let
// go. Windows itself merges the repeats that come faster than the program takes them into one
// message; this does the same where the system does not.
//
// The middle button works the control as the left one does: its press reaches the control as a
// left press, which steps by a track click towards the pointer, by an arrow click its way, or
// drags the thumb, and follows the mouse in the control's own loop. That loop ends at the left
// button's release only, so the middle button's is handed to it as that (TakenFromScrollBarLoop).
class Win32ScrollBar final : public WindowPeer, public backend::ScrollBarPeer {
public:
    long AccessibleRole() const override { return ROLE_SYSTEM_SCROLLBAR; }
    explicit Win32ScrollBar(TScrollBar& bar) : bar_(bar) {
        Create(0, L"SCROLLBAR", WS_CHILD | WS_VISIBLE | WS_TABSTOP | SBS_HORZ);
        ApplyRange();
    }

    TColor Background() const override { return bar_.Color(); }

    void SetVertical(bool vertical) override {
        if (window_ == nullptr) {
            return;
        }
        const LONG_PTR style = GetWindowLongPtrW(window_, GWL_STYLE);
        SetWindowLongPtrW(window_, GWL_STYLE, vertical ? style | SBS_VERT : style & ~SBS_VERT);
        SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        Invalidate();
    }

    void SetRange(const backend::ScrollRange& range) override {
        range_ = range;
        range_.Max = std::max(range_.Max, range_.Min);
        ApplyRange();
        MoveTo(position_);
    }

    int Position() const override { return position_; }
    void SetPosition(int position) override { MoveTo(position); }

    // Screen readers hear the position as the scroll bar's value.
    bool AccessibleValue(String& value) const override {
        value = IntToStr(position_);
        return true;
    }

    void StopPress() override {
        // The control's own tracking loop ends once it no longer holds the mouse. The press
        // itself ends with the release the control waits for, where the pointer is now: without
        // it the control's repeat goes on stepping while it is not held.
        if (window_ != nullptr && GetCapture() == window_) {
            const DWORD where = GetMessagePos();
            POINT point{GET_X_LPARAM(where), GET_Y_LPARAM(where)};
            ScreenToClient(window_, &point);
            ReleaseCapture();
            PostMessageW(window_, WM_LBUTTONUP, 0,
                         MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
        }
    }

    bool Reflected(UINT message, WPARAM wParam, LPARAM, LRESULT& result) override {
        if (message != WM_HSCROLL && message != WM_VSCROLL) {
            return false;
        }
        result = 0;
        switch (LOWORD(wParam)) {
        case SB_LINELEFT: // and SB_LINEUP
            MoveTo(position_ - range_.SmallChange);
            break;
        case SB_LINERIGHT:
            MoveTo(position_ + range_.SmallChange);
            break;
        case SB_PAGELEFT:
            MoveTo(position_ - range_.LargeChange);
            break;
        case SB_PAGERIGHT:
            MoveTo(position_ + range_.LargeChange);
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            // The 32-bit track position; the message's own is 16 bits.
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_TRACKPOS;
            GetScrollInfo(window_, SB_CTL, &info);
            MoveTo(info.nTrackPos);
            break;
        }
        case SB_LEFT: // Home
            MoveTo(range_.Min);
            break;
        case SB_RIGHT: // End
            MoveTo(range_.Max);
            break;
        default: // SB_ENDSCROLL
            break;
        }
        return true;
    }

protected:
    LRESULT ControlMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (IsBarKey(wParam)) {
                return BarKey(message, wParam, lParam);
            }
            break;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
            return MiddlePress(message, wParam, lParam);
        default:
            break;
        }
        return WindowPeer::ControlMessage(message, wParam, lParam);
    }

private:
    static bool IsBarKey(WPARAM key) {
        switch (key) {
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_HOME:
        case VK_END:
            return true;
        default:
            return false;
        }
    }

    LRESULT BarKey(UINT message, WPARAM key, LPARAM lParam) {
        const bool repeat = (lParam & (LPARAM{1} << 30)) != 0;
        if (!repeat || !KeyQueuedBehind(key)) {
            WindowPeer::ControlMessage(WM_KEYDOWN, key, lParam);
        }
        return message == WM_SYSKEYDOWN && window_ != nullptr
                   ? WindowPeer::ControlMessage(message, key, lParam)
                   : 0;
    }

    // Whether the next key message waiting for the control is one of this key: a later repeat
    // or its release.
    bool KeyQueuedBehind(WPARAM key) const {
        MSG next{};
        if (window_ == nullptr ||
            !PeekMessageW(&next, window_, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE | PM_NOYIELD)) {
            return false;
        }
        const bool keyMessage = next.message == WM_KEYDOWN || next.message == WM_SYSKEYDOWN ||
                                next.message == WM_KEYUP || next.message == WM_SYSKEYUP;
        return keyMessage && next.wParam == key;
    }

    LRESULT MiddlePress(UINT message, WPARAM keys, LPARAM lParam) {
        // Only a press of its own, as the control takes the left button's.
        if ((keys & (MK_LBUTTON | MK_RBUTTON)) != 0 || MiddlePressed() != nullptr) {
            return 0;
        }
        MiddlePressed() = window_;
        // Returns once the control's loop has ended.
        const LRESULT result = WindowPeer::ControlMessage(
            message == WM_MBUTTONDOWN ? WM_LBUTTONDOWN : WM_LBUTTONDBLCLK,
            (keys & ~WPARAM{MK_MBUTTON}) | MK_LBUTTON, lParam);
        MiddlePressed() = nullptr;
        return result;
    }

    void ApplyRange() {
        if (window_ == nullptr) {
            return;
        }
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMin = range_.Min;
        info.nMax = range_.Max;
        info.nPage = 0;
        info.nPos = std::clamp(position_, range_.Min, range_.Max);
        SetScrollInfo(window_, SB_CTL, &info, TRUE);
    }

    void MoveTo(int position) {
        position = std::clamp(position, range_.Min, range_.Max);
        if (position == position_) {
            return;
        }
        position_ = position;
        if (window_ != nullptr) {
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_POS;
            info.nPos = position;
            SetScrollInfo(window_, SB_CTL, &info, TRUE);
        }
        backend::report::PositionChanged(bar_);
    }

    TScrollBar& bar_;
    backend::ScrollRange range_;
    int position_ = 0;
};

} // namespace

bool TakenFromScrollBarLoop(const MSG& message) {
    HWND bar = MiddlePressed();
    if (bar == nullptr || message.hwnd != bar || message.message != WM_MBUTTONUP) {
        return false;
    }
    // The loop takes it next, as the end of the press.
    PostMessageW(bar, WM_LBUTTONUP, message.wParam & ~WPARAM{MK_MBUTTON}, message.lParam);
    return true;
}

} // namespace ui::win32

namespace ui::backend {

std::unique_ptr<ButtonPeer> MakeButtonPeer(TButton& button) {
    return std::make_unique<win32::Win32Button>(button);
}

std::unique_ptr<EditPeer> MakeEditPeer(TEdit& edit) {
    return std::make_unique<win32::Win32Edit>(edit);
}

std::unique_ptr<ListBoxPeer> MakeListBoxPeer(TListBox& list) {
    return std::make_unique<win32::Win32ListBox>(list);
}

std::unique_ptr<ScrollBarPeer> MakeScrollBarPeer(TScrollBar& bar) {
    return std::make_unique<win32::Win32ScrollBar>(bar);
}

} // namespace ui::backend
