// Inside the Qt backend: the widget behind every peer, colours, and what each file of the folder
// gives the others, by file.
#pragma once

#include "Canvas.h"
#include "Component.h"
#include "Peers.h"

#include <QAccessible>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QPalette>
#include <QRegion>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class QMouseEvent;
class QObject;
class QWindow;

namespace ui::qt {

// ---- What every peer shares (QtWindow.cpp) ----

// A colour of the layer as the widgets paint it; system colours come from the desktop palette.
QColor ToQColor(TColor color);
void SetPaletteColor(QWidget& widget, QPalette::ColorRole role, TColor color);

// Every peer of this backend is one of these: the widget it owns.
class WidgetHolder {
public:
    virtual ~WidgetHolder() = default;
    virtual QWidget& Widget() const = 0;
};

QWidget& WidgetOfPeer(const backend::ControlPeer& peer);

// The part of every kind of peer that is the same: a widget, owned here and nowhere else (the
// layer takes a container's children off it before it goes, so Qt never deletes a child widget
// on its own), whose geometry and visibility are the control's.
template <class Base, class WidgetType> class WidgetPeer : public Base, public WidgetHolder {
public:
    WidgetPeer(TControl& control, std::unique_ptr<WidgetType> widget)
        : control_(control), widget_(std::move(widget)) {}

    QWidget& Widget() const override { return *widget_; }
    WidgetType& Typed() const { return *widget_; }
    TControl& Control() const { return control_; }

    void SetParent(backend::ControlPeer* parent) override {
        // A widget without a parent is a window of its own: it stays hidden until it has one.
        if (parent == nullptr) {
            widget_->hide();
        }
        widget_->setParent(parent != nullptr ? &WidgetOfPeer(*parent) : nullptr);
    }
    void SetBounds(const TRect& bounds) override {
        widget_->setGeometry(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
    }
    TRect Bounds() const override {
        const QRect geometry = widget_->geometry();
        return TRect(geometry.x(), geometry.y(), geometry.x() + geometry.width(),
                     geometry.y() + geometry.height());
    }
    int ClientWidth() const override { return widget_->width(); }
    int ClientHeight() const override { return widget_->height(); }
    void SetVisible(bool visible) override { widget_->setVisible(visible); }
    bool IsShown() const override { return widget_->isVisible(); }
    void ColorChanged() override {
        SetPaletteColor(*widget_, QPalette::Window, control_.Color());
        widget_->setAutoFillBackground(true);
    }
    void SetTabStop(bool tabStop) override {
        if (tabStop) {
            widget_->setFocusPolicy(Qt::StrongFocus);
        } else {
            widget_->setFocusPolicy(Qt::FocusPolicy(widget_->focusPolicy() & ~Qt::TabFocus));
        }
    }
    bool HasFocus() const override { return widget_->hasFocus(); }
    void SetFocus() override { widget_->setFocus(Qt::OtherFocusReason); }
    void Invalidate() override { widget_->update(); }
    void SetAccessibleText(const String& name, const String& description) override {
        widget_->setAccessibleName(QString::fromStdString(name));
        widget_->setAccessibleDescription(QString::fromStdString(description));
    }

private:
    TControl& control_;
    std::unique_ptr<WidgetType> widget_;
};

// ---- The painted surfaces (QtSurfaces.cpp) ----

// The bitmap's pixels as a QImage over the same memory: no copy, valid until the bitmap next
// changes size. Null for a bitmap without pixels.
QImage ImageOver(const core::PixelBuffer& pixels);

// What a child widget paints over of its parent, in the parent's coordinates: all of it, but an
// image only its picture. Beside the picture the image is clear, and its parent shows through.
QRegion CoveredBy(const QWidget& child);

// ---- Fonts (QtFonts.cpp) ----

// The form's font as Qt draws it on a screen of this device pixel ratio.
QFont FontOf(const TFont& font, qreal devicePixelRatio);

// ---- What screen readers hear (QtAccessible.cpp) ----

// A widget of this backend's own that tells screen readers its role, where a plain widget's would
// be wrong. Its constructor calls InstallAccessibleRoles.
class HasAccessibleRole {
public:
    virtual ~HasAccessibleRole() = default;
    virtual QAccessible::Role AccessibleRole() const = 0;
};

// Has Qt give every widget that names its role an interface with that role; once is enough.
void InstallAccessibleRoles();

// ---- The error box (QtErrorBox.cpp) ----

// The error box while it is opening: shown, but not yet given the keyboard by the window system.
// Keys typed meanwhile belong to it, not to the window it blocks. Null at other times.
QWidget* OpeningBox();

// Makes the error box's style, with its stop icon, while the program starts.
void PrepareErrorBoxStyle();

// Makes the box about memory running out, whose texts the application gave, over this window,
// unless it is made already: called as the main window first shows.
void PrepareOutOfMemoryBoxOver(QWidget& window);

// ---- The window system's part (QtX11.cpp, or QtWithoutX11.cpp) ----

// What the window system part does with keys typed at the opening box: they go to the box once
// it has the keyboard, and are dropped if it closes before that.
void OpeningBoxHasTheKeyboard(QWidget& box);
void OpeningBoxClosed();

// Whether the window system made this release with the pointer over another window than the one
// it delivered it to (another program's lying over it, or one of this program's own), as it
// does when the press went down in that window, which holds the pointer until the release.
// False where the window system does not say.
bool ReleasedOverAnotherWindow(const QWindow& window, const QMouseEvent& release);

// Gives a top-level window with an empty title an empty title bar. Qt's platforms put the
// program's file name in place of an empty title; on X11 the names window managers read are set
// empty here, after Qt set them. Call it once the window's title is set, before it is shown.
// Elsewhere it does nothing.
void ShowEmptyTitle(QWidget& window);

// Whether a key press is the window system's repeat of a key held down, where Qt's own word on it
// (QKeyEvent::isAutoRepeat) can miss one: on X11, a repeat whose release was read before its
// press had come in. A key held down presses a button once.
bool RepeatsAKeyHeldDown(const QKeyEvent& press);

// ---- The application service (QtApplication.cpp) ----

// The end of the event loop. QuitEventLoop asks every running loop to end; from then until the
// main loop has ended, input still waiting is not handled, since the windows it was meant for
// are going. EndIfSignalled starts that end if SIGTERM, SIGINT or SIGHUP came and it has not
// been started yet: it is called before every input event (and on X11 before every event the
// server sends), so that the end does not wait for input queued before it, and never in the
// middle of Qt's handling of another event, such as the paint of a window.
void QuitEventLoop();
bool LeavingTheEventLoop();
void EndIfSignalled();

// The program's icon, compiled into it, at 32 × 32 pixels.
constexpr const char* kIconResource = ":/MAINICON";
// The program's icon at every size the main form has, or a null icon.
QIcon MainIcon();

// ---- The form (QtForm.cpp) ----

// The main form's window, as the layer named it (backend::MainFormChanged), or null.
QWidget* MainFormWidget();
// Reports that another program took the main form's window away.
void MainWindowGone();

// ---- While memory runs short (QtMemory.cpp) ----

// Whether a block of this many bytes can be had now: it is taken and given back at once.
bool CanAllocate(std::size_t bytes);
// The bytes of a picture of the whole window, at the screen's scale.
std::size_t PixelBytes(const QWidget& window);

// What the program may still need, beyond what it holds, to make and show its window: asked for
// before each step of the start that Qt would not survive running out of memory in.
constexpr std::size_t kMemoryToStart = std::size_t{16} << 20;
// One line on stderr, "<program>: out of memory: <what>", written without taking memory.
void WriteOutOfMemoryLine(const char* what) noexcept;
// Whether this much can be had while the program starts; what was asked for is given back to the
// system, not kept in the heap.
bool RoomToStart(std::size_t bytes);
// Ends the start as EndOutOfMemoryAtStart (QtApplication.h) does, unless this much can be had.
void RequireMemoryToStart(const char* what, std::size_t bytes = kMemoryToStart);
// Whether a new thread has room to start: its stack, as the system makes it by default, and what
// the rest of the start needs besides.
bool RoomForAThread();

// The window paints only while what a paint of it needs can be had (a new picture of its whole
// size, or room to paint into the one it has); meanwhile its updates are off, "Out of memory" is
// shown once, and it repaints whole once memory is back. For the main window, failing before it
// has ever had room to show ends the start. The window owns what watches it.
void WaitForPixels(QWidget& window, bool mainWindow);
// Whether the main window has had room to show once.
bool WindowHasShown();
// Has the error box say "Out of memory" once control is back in the event loop, unless it says
// so already.
void ReportOutOfMemory() noexcept;
// The box prepared for memory running out, once it is made: while it is open, it says so already.
void SayOutOfMemoryWith(QWidget& box);
// Runs retry on a later turn of the event loop, a little later, while owner lives.
void RetryWhenMemoryIsBack(QObject& owner, std::function<void()> retry);

} // namespace ui::qt
