// Inside the web backend: the element behind every peer, the event records the page queues, and
// what the peers of one kind share with the rest of the folder.
//
// What this backend provides (Peers.h), and over what:
//   - every control is one DOM element inside the page's <div id="quorvel">, with
//     data-name="<component name>", a role and an accessible name (WebControls.cpp);
//   - the image is a <canvas> filled from the bitmap's own pixels, one device pixel at a time
//     (WebImage.cpp); the scroll bar is drawn from elements of its own (WebScrollBar.cpp);
//   - the event loop takes the page's events from one queue, in order, and posted tasks and
//     timers with them; the error box is a modal <dialog> the loop waits in (WebEventLoop.cpp);
//   - the browser window is the form's window: its client area is the page's, and the tab's
//     title is its caption.
// The page's side of it is WebPage.js: the queue, the listeners, the box.
#pragma once

#include "Component.h"
#include "Peers.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ui::web {

// The kinds of records the page queues (WebPage.js gives them the same numbers).
enum class EventKind : int {
    None = 0,
    PointerDown = 1,
    PointerUp = 2,
    PointerMove = 3,
    KeyDown = 4,
    KeyUp = 5,
    Resize = 6,
    Wheel = 7,
    Timer = 8,
    ListScroll = 9,
    PointerCancel = 10,
};

// The keys the program handles itself (the rest stay the browser's: typing in the edit box).
enum class KeyCode : int {
    None = 0,
    Left = 1,
    Right = 2,
    Up = 3,
    Down = 4,
    PageUp = 5,
    PageDown = 6,
    Home = 7,
    End = 8,
    Tab = 9,
    Space = 10,
    Return = 11,
    Enter = 12, // the keypad's
};

enum class PointerType : int { Mouse = 0, Touch = 1, Pen = 2 };

// One record of the page's queue.
struct Event {
    EventKind kind = EventKind::None;
    int target = 0;       // the element under the pointer, the timer, the list scrolled
    int button = -1;      // TMouseButton's order; -1 for a move
    unsigned buttons = 0; // held: bit 0 left, 1 right, 2 middle
    TShiftState shift = 0;
    KeyCode key = KeyCode::None;
    bool repeat = false;
    PointerType pointer = PointerType::Mouse;
    double x = 0; // in the form's CSS pixels
    double y = 0;
    double ratio = 1; // device pixels per CSS pixel
    double delta = 0; // wheel notches
    bool page = false;
};

// The device pixel under a place given in CSS pixels, and the layer's pixel shown there: device
// pixels count from the form's corner, and each shows the layer pixel it falls in, so a click
// lands on the pixel drawn under the pointer.
int DevicePixel(double cssPixels, double ratio);
int LayerPixelOfDevice(int devicePixel, double ratio);
// The first device pixel of a layer pixel's place (as the browser snaps an element's edge).
int DeviceEdge(int layerPixels, double ratio);

// The part of every peer that is the same: one element, owned here (the page keeps it only
// while the peer lives), whose place and size are the control's.
class WebPeer : public virtual backend::ControlPeer {
public:
    WebPeer(TControl& control, int element);
    ~WebPeer() override;

    int Element() const { return element_; }
    TControl& Control() const { return control_; }
    // The peer of an element, or nullptr.
    static WebPeer* OfElement(int element);

    void SetParent(backend::ControlPeer* parent) override;
    void SetBounds(const TRect& bounds) override;
    TRect Bounds() const override { return bounds_; }
    int ClientWidth() const override { return bounds_.Width(); }
    int ClientHeight() const override { return bounds_.Height(); }
    void SetVisible(bool visible) override;
    bool IsShown() const override;
    void ColorChanged() override;
    void SetTabStop(bool tabStop) override;
    bool HasFocus() const override;
    void SetFocus() override;
    void Invalidate() override {}
    void SetAccessibleText(const String& name, const String& description) override;

    bool TabStop() const { return tabStop_; }
    // Whether the element's parents up to the page show it.
    bool ShownInPage() const;

    // Input for this control, from the event loop. A left press on any control holds the mouse
    // until its release (the loop sends that release here wherever it is made).
    virtual void PointerDown(const Event&) {}
    virtual void PointerUp(const Event&, bool /*over*/) {}
    virtual void PointerMove(const Event&) {}
    // The browser took the pointer over: the press held here ends, with no release.
    virtual void PointerCancel() {}
    virtual void KeyDown(const Event&) {}
    virtual void KeyUp(const Event&) {}
    virtual void Wheel(const Event&) {}
    virtual void Scrolled() {}
    // The page changed size (or its device pixel ratio).
    virtual void PageResized() {}
    // Whether a right or middle press holds the mouse here too (the scroll bar's middle button).
    virtual bool HoldsButton(int button) const { return button == mbLeft; }
    // Whether a press moves the focus here.
    virtual bool TakesFocusOnPress() const { return tabStop_; }

protected:
    // The place of the element: the control's, in its parent's client area.
    virtual void PlaceElement(const TRect& bounds);

private:
    TControl& control_;
    int element_;
    TRect bounds_;
    bool visible_ = true;
    bool tabStop_ = false;
};

// The control a form gives the focus to as it shows, asked for while it was hidden.
extern WebPeer* focusOnShow;

// Every peer there is, for what concerns them all.
void ForEachPeer(const std::function<void(WebPeer&)>& visit);

// The place of a control's element in the form, in the layer's pixels.
TPoint PlaceInForm(const WebPeer& peer);

// ---- The event loop (WebEventLoop.cpp) ----

// Runs the records and posted tasks due, waiting for them while there are none, until quit is
// true (RunEventLoop) or once (ProcessEvents: what is queued now and what that posts, then back).
void RunUntil(const std::function<bool()>& done);
void ProcessEvents();
// A task in a number of milliseconds, on the event loop; a timer's id, for StopTimer.
int StartTimer(int milliseconds, std::function<void()> task);
void StopTimer(int id);
// The peer that holds the mouse, if one does; the loop's rules give it up at the release.
WebPeer* MouseHolder();
void ReleaseMouse();
// Whether records of input wait in the queue.
bool InputWaiting();
// Pushes a record as the page does, as if the browser had delivered it (the window tests).
void QueueRecord(const Event& event);
// An image whose picture changed waits to paint: the loop calls paint before it waits; the image
// takes itself off once it has painted.
void ImageWaiting(std::function<bool()> paint, const void* owner);
// An image painted while the layer was told input is coming: the browser is let show it first.
void PaintedAhead();
// A task of the backend's own, run once every record queued now has been handled.
void PostAfterInput(std::function<void()> task);
void ImageGone(const void* owner);

// The form's focus and its Tab chain (WebControls.cpp).
void MoveFocus(bool forward);

// ---- The page (EM_JS in WebDom.cpp) ----
namespace dom {
int Make(const char* tag, const char* kind, TControl& control);
void Remove(int element);
void Append(int parent, int child);
void Detach(int element);
void SetStyle(int element, const char* property, const char* value);
void SetPixelStyle(int element, const char* property, int value);
void SetAttribute(int element, const char* name, const String& value);
void RemoveAttribute(int element, const char* name);
void SetText(int element, const String& text);
String Text(int element);
String Value(int element);
void SetValue(int element, const String& text);
void Focus(int element);
int Focused();
bool Shown(int element);
int Root();
} // namespace dom

// A colour of the layer as CSS writes it; system colours from the classic desktop palette.
String CssColor(TColor color);

} // namespace ui::web
