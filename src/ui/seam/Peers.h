// Inside the layer: what a window-system backend provides. Everything above this header is the
// same on every platform; each backend (src/ui/qt, src/ui/win32, src/ui/web) implements it in its
// own folder, and no type of a window system appears here. Reports.h is the other half of the seam:
// the calls a backend makes into the layer, which are the only ones it makes.
//
// A peer is the native side of one control: a widget, a window. The control owns its peer
// (std::unique_ptr), and the peer owns its native object; nothing else destroys either. The peer
// holds a reference back to its control, to read the control's settings when it paints and to
// report what the user did (a click, a key, a drag, a resize, a close) through Reports.h.
//
// What a peer reads from its control to paint: TControl::Color(), TPanel's Caption(),
// BevelOuter() and BevelInner(), TListBox::Items() (the first as many as ListBoxPeer::SetCount
// last said), TImage's Picture()->Bitmap()->Pixels() (a core::PixelBuffer of 0xFFRRGGBB pixels,
// the same memory the canvas draws on), TImage::Stretch() and Center().
//
// Native nesting follows the controls' nesting through SetParent; a native parent never destroys
// a native child, because a container first takes its remaining children off itself (see
// Component.h).
#pragma once

#include "Canvas.h"
#include "Text.h"
#include "Types.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace ui {

class TButton;
class TControl;
class TEdit;
class TForm;
class TImage;
class TListBox;
class TPanel;
class TScrollBar;
struct TFont;

namespace backend {

// The native side of any control.
class ControlPeer {
public:
    ControlPeer() = default;
    ControlPeer(const ControlPeer&) = delete;
    ControlPeer& operator=(const ControlPeer&) = delete;
    virtual ~ControlPeer() = default;

    // Puts the native object inside parent's (or takes it out of any, when null: it is then
    // hidden and parentless, never a window of its own on screen).
    virtual void SetParent(ControlPeer* parent) = 0;
    // Place and size inside the parent's client area, in the layer's pixels.
    virtual void SetBounds(const TRect& bounds) = 0;
    virtual TRect Bounds() const = 0;
    // The size of the area inside the control, where its children sit.
    virtual int ClientWidth() const = 0;
    virtual int ClientHeight() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool IsShown() const = 0;
    // The background colour changed; the peer reads it from its control.
    virtual void ColorChanged() = 0;
    // Whether the control takes the keyboard focus by Tab and by clicks.
    virtual void SetTabStop(bool tabStop) = 0;
    virtual bool HasFocus() const = 0;
    virtual void SetFocus() = 0;
    // Asks for a repaint from the control's settings on a later turn of the event loop.
    virtual void Invalidate() = 0;
    // What screen readers call the control and how they describe it.
    virtual void SetAccessibleText(const String& /*name*/, const String& /*description*/) {}
};

class FormPeer : public virtual ControlPeer {
public:
    virtual String Caption() const = 0;
    virtual void SetCaption(const String& caption) = 0;
    virtual void SetFont(const TFont& font) = 0;
    // Shows the window normal, minimised or maximised (0, 1, 2: TWindowState's order).
    virtual void Show(int windowState) = 0;
    // Asks the window to close, as its close button does.
    virtual void Close() = 0;
    // The order in which Tab moves the focus between the form's controls.
    virtual void SetTabChain(const std::vector<ControlPeer*>& chain) = 0;
    // The control that has the focus inside the window, if any has.
    virtual bool HasFocusedControl() const = 0;
};

class ButtonPeer : public virtual ControlPeer {
public:
    virtual String Caption() const = 0;
    virtual void SetCaption(const String& caption) = 0;
};

class EditPeer : public virtual ControlPeer {
public:
    virtual String Text() const = 0;
    virtual void SetText(const String& text) = 0;
};

class ListBoxPeer : public virtual ControlPeer {
public:
    // The list box has count items, the first of TListBox::Items(): the peer shows those and
    // reads no others until told again. The list box tells a smaller count at once, and the same
    // or a larger one at most once per turn of the event loop, so this is the peer's one call to
    // its window system for any number of items appended.
    virtual void SetCount(int count) = 0;
    virtual void SetItemHeight(int height) = 0;
};

struct ScrollRange {
    int Min = 0;
    int Max = 100; // the last position the thumb can reach
    int SmallChange = 1;
    int LargeChange = 1;
};

class ScrollBarPeer : public virtual ControlPeer {
public:
    virtual void SetVertical(bool vertical) = 0;
    virtual void SetRange(const ScrollRange& range) = 0;
    virtual int Position() const = 0;
    // Moves the thumb; the peer reports the change like any other (TScrollBar::Changed).
    virtual void SetPosition(int position) = 0;
    // Ends a press on an arrow, the track or the thumb at once: no auto-repeat or drag goes on.
    virtual void StopPress() = 0;
};

class ImagePeer : public virtual ControlPeer {
public:
    // The picture changed: repaint it on a later turn of the event loop. The layer asks once
    // until the peer reports it painted (report::ImagePainted), which it does at every paint.
    virtual void PictureChanged() = 0;
    // Paints now, before this returns, what waits to be painted.
    virtual void PaintNow() = 0;
    // The time between two refreshes of the display the image is on.
    virtual std::chrono::steady_clock::duration RefreshInterval() const = 0;
};

// The native peers, one maker per kind of control. Each peer reports to the control it is given.
std::unique_ptr<FormPeer> MakeFormPeer(TForm& form);
std::unique_ptr<ControlPeer> MakePanelPeer(TPanel& panel);
std::unique_ptr<ButtonPeer> MakeButtonPeer(TButton& button);
std::unique_ptr<EditPeer> MakeEditPeer(TEdit& edit);
std::unique_ptr<ListBoxPeer> MakeListBoxPeer(TListBox& list);
std::unique_ptr<ScrollBarPeer> MakeScrollBarPeer(TScrollBar& bar);
std::unique_ptr<ImagePeer> MakeImagePeer(TImage& image);

// ---- The application service ----

// Gives the windows the program's icon and names the desktop entry they belong to.
void InitializeApplication();
// Handles events until Quit; the loop ends with the main form, not with the last window.
void RunEventLoop();
void QuitEventLoop();
// Runs task on a later turn of the event loop, after the events queued now.
void Post(std::function<void()> task);
// The form the program ends with, or none: the one whose going another program may cause
// (report::WindowGone).
void MainFormChanged(FormPeer* main);
// The modal error box: stop icon, caption, text, OK. Over the active window if there is one,
// else over owner while it is shown. Throws std::bad_alloc when memory ran out making it; never
// for the box prepared below.
void ShowMessageBox(const FormPeer* owner, const String& caption, const String& text);
// Sets aside, while the program starts, what the box with this caption and text needs to show
// later, when memory has run out and no new box could be made: ShowMessageBox shows that box
// from what was set aside, as it does in place of any box it has no memory for.
void PrepareOutOfMemoryBox(const String& caption, const String& text);
// The running executable's full path.
String ExecutablePath();
// The text of the resource compiled into the program under that name, or false.
bool ResourceText(const String& name, String& text);

} // namespace backend
} // namespace ui
