// The form's peer: a resizable top-level window with the default border and title-bar buttons,
// the program's icon (its window class's), the form's font for every control inside it, and the
// keyboard focus kept and moved along the form's tab chain.
#include "Win32_p.h"

#include "Form.h"

#include <algorithm>

namespace ui::win32 {

// Ties one top-level window to a TForm: requests from the form become Win32 calls, and window
// messages return to it as reports of resizing, closing and loss of the window. Sizes and places
// are held in layer units and converted at the window's current DPI, so a change of monitor scale
// means converting everything again. The form's font handle is shared with the windows inside, and
// focus_ remembers which control had the focus while the form is inactive. The free functions
// below the class find the form through a window's root ancestor, which lets controls reach its
// font, text colour and focus.
class Win32Form final : public WindowPeer, public backend::FormPeer {
public:
    explicit Win32Form(TForm& form) : form_(form) {
        Create(0, kFormClass, kStyle);
        // Any WM_SIZE sent during Create finds live_ still false and is not reported to the form.
        live_ = true;
    }
    ~Win32Form() override {
        // The controls are gone or parked by now; the font goes after them.
        DestroyOwnWindow();
        if (font_ != nullptr) {
            DeleteObject(font_);
        }
    }

    TColor Background() const override { return form_.Color(); }

    // A form has no parent.
    void SetParent(ControlPeer*) override {}

    void ApplyBounds() override {
        if (window_ == nullptr || !boundsSet_) {
            return;
        }
        const int dpi = Dpi();
        // The size is that of the client area, so the frame is added around it: at 150% scale, 400
        // by 300 becomes 600 by 450 before AddFrame. Only the frame's extents are used below, so
        // its outward growth does not shift the window's place.
        RECT frame{0, 0, ToDevice(bounds_.Width(), dpi), ToDevice(bounds_.Height(), dpi)};
        AddFrame(frame, Style(), ExStyle(), dpi);
        SetWindowPos(window_, nullptr, ToDevice(bounds_.Left, dpi), ToDevice(bounds_.Top, dpi),
                     frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // The window's place on the screen, and the size of its client area.
    TRect Bounds() const override {
        if (window_ == nullptr) {
            return bounds_;
        }
        RECT outer{};
        RECT client{};
        if (IsIconic(window_)) {
            // Minimised, the window keeps its place and size for when it is restored.
            WINDOWPLACEMENT placement{};
            placement.length = sizeof placement;
            GetWindowPlacement(window_, &placement);
            outer = placement.rcNormalPosition;
            RECT frame{};
            // An empty rectangle grown by AddFrame is the frame's thickness alone. Taking it off
            // the restored outer size gives the restored client size, which GetClientRect cannot
            // tell while the window is minimised.
            AddFrame(frame, Style(), ExStyle(), Dpi());
            client = RECT{0, 0, (outer.right - outer.left) - (frame.right - frame.left),
                          (outer.bottom - outer.top) - (frame.bottom - frame.top)};
        } else {
            GetWindowRect(window_, &outer);
            GetClientRect(window_, &client);
        }
        const int dpi = Dpi();
        // If the window still stands where the stored bounds put it, those bounds are returned
        // unchanged, so the answer does not depend on how FromDevice rounds.
        if (boundsSet_ && outer.left == ToDevice(bounds_.Left, dpi) &&
            outer.top == ToDevice(bounds_.Top, dpi) &&
            client.right == ToDevice(bounds_.Width(), dpi) &&
            client.bottom == ToDevice(bounds_.Height(), dpi)) {
            return bounds_;
        }
        const int left = FromDevice(outer.left, dpi);
        const int top = FromDevice(outer.top, dpi);
        return TRect(left, top, left + FromDevice(client.right, dpi),
                     top + FromDevice(client.bottom, dpi));
    }

    // Going through Bounds gives a minimised form its restored client size instead of zero.
    int ClientWidth() const override { return Bounds().Width(); }
    int ClientHeight() const override { return Bounds().Height(); }

    void SetVisible(bool visible) override {
        if (window_ != nullptr) {
            ShowWindow(window_, visible ? SW_SHOW : SW_HIDE);
        }
    }

    String Caption() const override { return WindowText(window_); }

    void SetCaption(const String& caption) override {
        if (window_ != nullptr) {
            SetWindowTextW(window_, Widen(caption).c_str());
        }
    }

    void SetFont(const TFont& font) override {
        // The values are kept because WM_DPICHANGED makes the font again from them. The colour is
        // no part of an HFONT: it is read through TextColorOf, and the redraw asked for with
        // WM_SETFONT lets controls show it.
        fontName_ = Widen(font.Name);
        fontHeight_ = font.Height;
        textColor_ = font.Color;
        MakeFont();
    }

    void Show(int windowState) override {
        if (window_ == nullptr) {
            return;
        }
        ShowWindow(window_, windowState == wsMinimized   ? SW_SHOWMINIMIZED
                            : windowState == wsMaximized ? SW_SHOWMAXIMIZED
                                                         : SW_SHOWNORMAL);
    }

    void Close() override {
        if (window_ != nullptr) {
            // Sent rather than posted, so the form has had its say through CloseRequested by the
            // time this returns. It is the same path as the title bar's close button.
            SendMessageW(window_, WM_CLOSE, 0, 0);
        }
    }

    void SetTabChain(const std::vector<ControlPeer*>& chain) override {
        // Peers without a window are left out. What is kept are handles, not peers, so MoveFocus
        // must check that each one is still usable.
        tabChain_.clear();
        for (ControlPeer* peer : chain) {
            if (auto* windowPeer = dynamic_cast<WindowPeer*>(peer);
                windowPeer != nullptr && windowPeer->Window() != nullptr) {
                tabChain_.push_back(windowPeer->Window());
            }
        }
    }

    bool HasFocusedControl() const override {
        if (window_ == nullptr) {
            return false;
        }
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window_, focus)) {
            return true;
        }
        // An inactive form's controls cannot hold the real focus, so the remembered one counts.
        // While the form is active, only the real focus does.
        return !IsActive() && KeptFocus() != nullptr;
    }

    HFONT Font() const { return font_; }
    COLORREF TextColor() const { return ToColorRef(textColor_); }

    bool IsActive() const { return window_ != nullptr && GetActiveWindow() == window_; }

    // The control that gets the focus when the form becomes active, if it is still inside.
    HWND KeptFocus() const {
        // IsChild is also false for a destroyed window, so focus_ need not be cleared when its
        // control goes.
        return focus_ != nullptr && IsChild(window_, focus_) ? focus_ : nullptr;
    }

    // SetFocus would activate the form as a side effect, so on an inactive form the control is
    // only remembered, and gets the focus on activation.
    void Focus(HWND control) {
        focus_ = control;
        if (IsActive()) {
            ::SetFocus(control);
        }
    }

    void MoveFocus(int step) {
        std::vector<HWND> chain;
        // Filtered afresh on each move, since controls may have been hidden, disabled or destroyed
        // after the chain was set.
        for (HWND control : tabChain_) {
            if (IsWindow(control) && IsChild(window_, control) && IsWindowVisible(control) &&
                IsWindowEnabled(control)) {
                chain.push_back(control);
            }
        }
        if (chain.empty()) {
            return;
        }
        const HWND focus = GetFocus();
        const auto current = std::find_if(chain.begin(), chain.end(), [focus](HWND control) {
            // The focus may be in a window inside the control, such as a combo box's edit field;
            // the control still counts as the current one.
            return control == focus || IsChild(control, focus);
        });
        const auto count = static_cast<std::ptrdiff_t>(chain.size());
        // With the focus outside the chain, a forward step starts at the first control and a
        // backward step at the last.
        std::ptrdiff_t next = step > 0 ? 0 : count - 1;
        if (current != chain.end()) {
            // Adding count keeps the sum from going negative before the remainder. With three
            // controls, a step of -1 from index 0 gives (0 - 1 + 3) % 3 = 2, and a step of 1 from
            // index 2 gives 0.
            next = ((current - chain.begin()) + step + count) % count;
        }
        HWND target = chain[static_cast<std::size_t>(next)];
        Focus(target);
        if (WindowPeer* peer = FromWindow(target); peer != nullptr) {
            peer->FocusedByTab();
        }
    }

    // Cases that return finish the message here; those that break still pass it to
    // WindowPeer::HandleMessage.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_ERASEBKGND: {
            RECT client{};
            GetClientRect(window_, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, background_.Get(form_.Color()));
            return 1;
        }
        case WM_SIZE:
            // A minimised window keeps its controls where they were.
            if (live_ && wParam != SIZE_MINIMIZED) {
                backend::report::Resized(form_);
            }
            return 0;
        case WM_CLOSE:
            // The form decides; the window stays until its peer goes.
            backend::report::CloseRequested(form_);
            // Default handling of WM_CLOSE would destroy the window, so the message must not be
            // passed on.
            return 0;
        case WM_DESTROY:
            // Only the window system destroys the window while the peer holds it: the peer
            // lets go of the window first when it destroys it itself.
            Detach();
            backend::report::WindowGone(form_);
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            // FALSE means the session is not ending after all. Otherwise the process may be ended
            // soon after this returns, so the form is told now rather than at a WM_DESTROY that
            // may not come.
            if (wParam != FALSE) {
                backend::report::WindowGone(form_);
            }
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                // If the focus is not on a control inside, the one remembered earlier stays.
                if (focus != nullptr && IsChild(window_, focus)) {
                    focus_ = focus;
                }
                return 0;
            }
            // A nonzero high word means the window is minimised. Returning after SetFocus skips
            // the default handling, which would give the focus to the form's own window.
            if (HIWORD(wParam) == 0 && KeptFocus() != nullptr) {
                ::SetFocus(KeptFocus());
                return 0;
            }
            break;
        case WM_SETFOCUS:
            if (KeptFocus() != nullptr) {
                ::SetFocus(KeptFocus());
            }
            return 0;
        case WM_DISPLAYCHANGE:
            // The display mode may have changed, so the next RefreshInterval reads the rate again.
            ForgetRefreshRate();
            break;
        case WM_DPICHANGED: {
            // Moved to a monitor of another scale: the font and every control follow.
            const auto& suggested = *reinterpret_cast<const RECT*>(lParam);
            // SetWindowPos sends WM_SIZE before it returns. Holding that report back lets the form
            // hear of the resize just once, below, when the controls and font already have the new
            // scale.
            live_ = false;
            SetWindowPos(window_, nullptr, suggested.left, suggested.top,
                         suggested.right - suggested.left, suggested.bottom - suggested.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            live_ = true;
            EnumChildWindows(
                window_,
                [](HWND child, LPARAM) -> BOOL {
                    if (WindowPeer* peer = FromWindow(child); peer != nullptr) {
                        GuardedEntry([peer] { peer->ApplyBounds(); });
                    }
                    return TRUE;
                },
                0);
            MakeFont();
            backend::report::Resized(form_);
            return 0;
        }
        default:
            break;
        }
        return WindowPeer::HandleMessage(message, wParam, lParam);
    }

private:
    static constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

    DWORD Style() const { return static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)); }
    DWORD ExStyle() const { return static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)); }

    // The font at the window's scale, handed to every control inside; the one before goes once
    // none of them holds it any more.
    void MakeFont() {
        if (window_ == nullptr) {
            return;
        }
        // A negative height asks for the height of the characters, not of the cell: the default
        // -11 becomes -22 at 192 DPI. Without a name, GDI picks the face.
        HFONT font = CreateFontW(ToDevice(fontHeight_, Dpi()), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                                 FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                 DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                 fontName_.empty() ? nullptr : fontName_.c_str());
        // On failure the previous font stays in use, both here and in the controls.
        if (font == nullptr) {
            return;
        }
        // Each WM_SETFONT has been handled when SendFont returns, so the old handle can then be
        // deleted.
        SendFont(window_, font);
        if (font_ != nullptr) {
            DeleteObject(font_);
        }
        font_ = font;
    }

    // Not owned, and used by painting and reports, so the form must outlive this peer.
    TForm& form_;
    // Set once the window is made: the form hears of sizes from then on.
    bool live_ = false;
    Brush background_;
    std::wstring fontName_;
    int fontHeight_ = -11;
    TColor textColor_ = clWindowText;
    HFONT font_ = nullptr;
    std::vector<HWND> tabChain_;
    HWND focus_ = nullptr;
};

Win32Form* FormOf(HWND window) {
    if (window == nullptr) {
        return nullptr;
    }
    // A form's own window is its own root, so it finds itself. The cast gives null when the root
    // belongs to another kind of peer.
    return dynamic_cast<Win32Form*>(WindowPeer::FromWindow(GetAncestor(window, GA_ROOT)));
}

HFONT FontOf(HWND window) {
    const Win32Form* form = FormOf(window);
    // Null also for a form whose font has not been made yet.
    return form != nullptr ? form->Font() : nullptr;
}

COLORREF TextColorOf(HWND window) {
    const Win32Form* form = FormOf(window);
    return form != nullptr ? form->TextColor() : GetSysColor(COLOR_WINDOWTEXT);
}

void SendFont(HWND window, HFONT font) {
    // Only a message, whose handling the window procedure guards.
    const auto send = [](HWND target, LPARAM font) noexcept -> BOOL {
        SendMessageW(target, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
        return TRUE;
    };
    // The handle travels as an LPARAM so that one lambda serves both the direct call and the
    // enumeration, which goes on as long as it returns TRUE.
    const auto fontParameter = reinterpret_cast<LPARAM>(font);
    send(window, fontParameter);
    // Every window inside, at any depth.
    EnumChildWindows(window, send, fontParameter);
}

bool IsFocusOf(HWND window) {
    if (GetFocus() == window) {
        return true;
    }
    const Win32Form* form = FormOf(window);
    // The control remembered by an inactive form counts as focused, in line with
    // HasFocusedControl.
    return form != nullptr && !form->IsActive() && form->KeptFocus() == window;
}

void FocusWindow(HWND window) {
    if (Win32Form* form = FormOf(window); form != nullptr) {
        form->Focus(window);
    }
}

bool HandleTabKey(const MSG& message) {
    // A negative key state means the key is down, so Tab with Ctrl or Alt is left alone.
    if (message.message != WM_KEYDOWN || message.wParam != VK_TAB || GetKeyState(VK_CONTROL) < 0 ||
        GetKeyState(VK_MENU) < 0) {
        return false;
    }
    Win32Form* form = FormOf(message.hwnd);
    if (form == nullptr) {
        return false;
    }
    // A control that takes Tab itself keeps it.
    const LRESULT wants = SendMessageW(message.hwnd, WM_GETDLGCODE, message.wParam,
                                       reinterpret_cast<LPARAM>(&message));
    if ((wants & DLGC_WANTTAB) != 0) {
        return false;
    }
    // The key counts as handled even if MoveFocus finds no control to go to.
    form->MoveFocus(GetKeyState(VK_SHIFT) < 0 ? -1 : 1);
    return true;
}

} // namespace ui::win32

std::unique_ptr<ui::backend::FormPeer> ui::backend::MakeFormPeer(TForm& form) {
    return std::make_unique<win32::Win32Form>(form);
}
