// Inside the Win32 backend: what its files share. Nothing outside src/ui/win32 includes this.
//
// Every native window here belongs to exactly one peer. A peer makes its window in its constructor
// and destroys it in its destructor; the window carries a pointer back to its peer (a window
// property), through which the window procedures and the notifications a control sends its parent
// reach the peer. When the window goes some other way (the window system destroys a form and
// with it its children), the peer hears of it and forgets the window.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "Peers.h"
#include "Reports.h"

#include <string>
#include <string_view>
#include <utility>

namespace ui::win32 {

// ---- Entries: the calls the system makes into the backend ----
//
// Nothing thrown leaves a call the system makes into the backend (a window or subclass
// procedure, the message hook, a posted task, an enumeration's callback), nor the backend's own
// event loop: the system's code it would unwind through knows no C++ exceptions. What an entry's
// work throws (memory running out as a text is converted or a buffer grows) ends that work and
// shows in the error box as a handler's error does, "Out of memory." for memory; the loop goes
// on. Every entry runs its work through this one guard. False when the work threw.
template <class Work> bool GuardedEntry(Work&& work) noexcept {
    return backend::report::Guarded(std::forward<Work>(work));
}

// What a window message is answered with when its handling threw: what tells the system that
// nothing was done, where 0 would tell it something else (a paint that failed is not asked for
// again and again; the session may still end).
LRESULT AnswerAfterFailure(HWND window, UINT message) noexcept;

// A window message's handling, guarded: its answer, or the one after a failure.
template <class Handling>
LRESULT GuardedMessage(HWND window, UINT message, Handling&& handling) noexcept {
    LRESULT result = 0;
    if (GuardedEntry([&] { result = handling(); })) {
        return result;
    }
    return AnswerAfterFailure(window, message);
}

// ---- Text: the layer's UTF-8 and the window system's UTF-16, converted here only ----
std::wstring Widen(std::string_view text);
String Narrow(std::wstring_view text);
// A window's text (a caption, an edit box's contents).
String WindowText(HWND window);

// ---- The service (Win32Application.cpp) ----

// Registers the window classes and common controls once; every peer maker calls it first.
void EnsureInitialized();
// The hidden window that holds parked controls (a control with no parent) and runs posted
// tasks. It is never shown, so neither is anything parked on it.
HWND ParkingWindow();
// The window class names of the backend's own windows.
inline constexpr const wchar_t* kFormClass = L"QuorvelForm";
inline constexpr const wchar_t* kPanelClass = L"QuorvelPanel";
inline constexpr const wchar_t* kImageClass = L"QuorvelImage";
// The window procedure of every window class of the backend's own: hands each message to the
// window's peer.
LRESULT CALLBACK PeerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Runs before each input message is handled, in the event loop and in the system's own modal
// loops (scroll bar tracking, message boxes): shows the pictures that are due. A failure here
// shows in the error box and never costs the input message its handling.
void BeforeInput(const MSG& message) noexcept;

// ---- Screen scale ----

// The window's dots per inch: its monitor's when the system tells, else the screen's.
int DpiOf(HWND window);
// Layer pixels (96 per inch) to device pixels and back; back rounds toward minus infinity so a
// device pixel always falls in the layer pixel it is part of.
int ToDevice(int value, int dpi);
int FromDevice(int value, int dpi);
// Where the client area of a window of the backend's starts inside its form's client area, in
// the layer's pixels; device places are reckoned from there, so that they tile on any scale.
TPoint LayerOrigin(HWND window);

// Grows a client rectangle by the frame a window of these styles has at that scale.
void AddFrame(RECT& client, DWORD style, DWORD exStyle, int dpi);

// The colour of the layer as GDI paints it; system colours from the desktop's palette.
COLORREF ToColorRef(TColor color);

// A solid brush for a colour: a system brush for system colours (not to be deleted), else one of
// its own.
class Brush {
public:
    Brush() = default;
    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;
    ~Brush() { Reset(); }
    HBRUSH Get(TColor color);

private:
    void Reset();
    HBRUSH brush_ = nullptr;
    bool owned_ = false;
    TColor color_ = 0;
};

// ---- The common peer ----

class WindowPeer : public virtual backend::ControlPeer {
public:
    ~WindowPeer() override;

    // The peer of a window of this backend, or nullptr.
    static WindowPeer* FromWindow(HWND window);

    HWND Window() const { return window_; }

    void SetParent(ControlPeer* parent) override;
    void SetBounds(const TRect& bounds) override;
    TRect Bounds() const override;
    int ClientWidth() const override;
    int ClientHeight() const override;
    void SetVisible(bool visible) override;
    bool IsShown() const override;
    void ColorChanged() override;
    void SetTabStop(bool tabStop) override;
    bool HasFocus() const override;
    void SetFocus() override;
    void Invalidate() override;

    // The control's background colour, for children that show their parent through.
    virtual TColor Background() const = 0;
    // A notification this window sent to its parent (WM_COMMAND, WM_HSCROLL, WM_DRAWITEM,
    // WM_CTLCOLOR...), handed back to it. True when handled, with the parent's answer.
    virtual bool Reflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // The window procedure of the backend's own window classes.
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // Takes the window as its own: the window leads to the peer from now on.
    void Attach(HWND window);
    // The window is going: the peer lets go of it.
    void Detach();
    // Places the window in device pixels after the bounds or the scale changed.
    virtual void ApplyBounds();
    // The focus came by Tab (an edit box selects its text then).
    virtual void FocusedByTab();
    // Paints what a child that shows its parent through shows of this window: its background
    // colour (a panel's bevels and caption too).
    virtual void PaintBackground(HDC dc);
    // What screen readers hear of the control: its name and description, answered through the
    // window's accessible object (Win32Accessible.cpp). Readers that read only a window's text
    // find the name there too on the painted windows, where the text shows nowhere.
    void SetAccessibleText(const String& name, const String& description) override;
    // The role screen readers hear (an MSAA ROLE_SYSTEM_ value), said by each kind of control:
    // not every system's standard objects know the native controls' roles. 0 keeps the
    // standard object's.
    virtual long AccessibleRole() const { return 0; }
    void NameForScreenReaders(const String& name);
    // What screen readers read of the control besides: its value (a scroll bar's position), and
    // the items it shows, as the children of its accessible object (a list box's rows, 0 the
    // first). Without them the standard object's answers stand.
    virtual bool AccessibleValue(String& /*value*/) const { return false; }
    // How many items; -1 for a control whose children are the standard object's.
    virtual int AccessibleItemCount() const { return -1; }
    virtual String AccessibleItemText(int /*index*/) const { return String(); }
    // The item's STATE_SYSTEM_ bits, and its place on the screen in device pixels.
    virtual long AccessibleItemState(int /*index*/) const { return 0; }
    virtual bool AccessibleItemPlace(int /*index*/, RECT& /*screen*/) const { return false; }
    // The answer to WM_GETOBJECT (Win32Accessible.cpp): the window's standard accessible object
    // with the control's own name, description and role. False for the objects other than the
    // client area, and when nothing could be made: the system then answers with the standard
    // object.
    bool AnswerAccessibleObject(WPARAM wParam, LPARAM lParam, LRESULT& result) const;

protected:
    WindowPeer() = default;
    // Makes the window; a child starts parked, a form without a parent. Call from the most
    // derived constructor, so messages sent while the window is made reach the whole peer.
    void Create(DWORD exStyle, const wchar_t* windowClass, DWORD style);
    // Keeps the native controls' messages passing through the peer (the form's font, keys).
    void Subclass();
    // Destroys the window, letting go of it first.
    void DestroyOwnWindow();
    // What a subclassed native control does with a message; the default passes it on.
    virtual LRESULT ControlMessage(UINT message, WPARAM wParam, LPARAM lParam);
    int Dpi() const { return DpiOf(window_); }
    // The area inside the window's borders, in the layer's pixels.
    TRect ClientArea() const;

    HWND window_ = nullptr;
    TRect bounds_;
    bool boundsSet_ = false;

private:
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR data);
    bool subclassed_ = false;
    String accessibleName_;
    String accessibleDescription_;
};

// Hands a notification that a container received from a child on to the child's peer. True when
// the child's peer answered it.
bool ReflectToChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// ---- The form (Win32Form.cpp) ----

// The form a window sits in, if it sits in one.
class Win32Form;
Win32Form* FormOf(HWND window);
// The font and text colour of the form the window sits in; nullptr and the system's window text
// colour when it sits in none.
HFONT FontOf(HWND window);
COLORREF TextColorOf(HWND window);
// Gives the window and everything inside it the font.
void SendFont(HWND window, HFONT font);
// The control that has the focus in the window's form, or the one that will get it once the
// form is active.
bool IsFocusOf(HWND window);
// Puts the focus on the window, or keeps it for when its form becomes active.
void FocusWindow(HWND window);
// Moves the focus along the form's tab chain; false when the message is not a Tab for a form.
bool HandleTabKey(const MSG& message);

// ---- The scroll bar (Win32Controls.cpp) ----

// A message the system's own scroll-bar loop has taken from the queue and is about to handle
// (MSGF_SCROLLBAR). True when the scroll bar took it and the loop is to pass it over: the
// release of a middle press, which the loop would not see as the end of the press.
bool TakenFromScrollBarLoop(const MSG& message);

// ---- Frames (Win32Surfaces.cpp) ----

// The display settings changed: the refresh rate is asked again.
void ForgetRefreshRate();

} // namespace ui::win32
