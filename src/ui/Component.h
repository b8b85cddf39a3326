// Components and controls: ownership by owner, nesting by parent, docking and tab order.
//
// Ownership is one graph, and this is all of it:
//   - A component is destroyed by its owner (the application owns the forms, a form the controls
//     its layout made), newest first, or by whoever made it without an owner.
//   - Nesting is not ownership. A container that goes takes its remaining children off itself
//     first; they live on, parentless and hidden, until their owner destroys them.
//   - A control owns its native peer (Peers.h), and the peer owns its native window or widget.
//     Nothing else destroys either, so no delete depends on the order of the others.
#pragma once

#include "Canvas.h"
#include "Text.h"
#include "Types.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui {

namespace backend {
class ControlPeer;
}

// The root of everything an event can come from.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

// A named object that its owner destroys along with itself.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;

    const String& Name() const { return name_; }
    void SetName(const String& name) { name_ = name; }
    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(index); }
    // The owned component of that name, or nullptr.
    TComponent* FindComponent(const String& name) const;

protected:
    // Destroys the owned components, the newest first.
    void DestroyComponents();

private:
    TComponent* owner_;
    String name_;
    std::vector<TComponent*> components_;
};

// Where a control docks inside its parent's client area.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Modifier keys and mouse buttons held while an event happened, as a set of these bits.
using TShiftState = unsigned;
constexpr TShiftState ssShift = 1u << 0;
constexpr TShiftState ssAlt = 1u << 1;
constexpr TShiftState ssCtrl = 1u << 2;
constexpr TShiftState ssLeft = 1u << 3;
constexpr TShiftState ssRight = 1u << 4;
constexpr TShiftState ssMiddle = 1u << 5;

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;

class TWinControl;

// Something visible with a place inside its parent. Each control is backed by one native peer,
// which it owns; the peer's geometry is the control's.
class TControl : public TComponent {
public:
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    void SetParent(TWinControl* parent);

    virtual int Left() const;
    virtual int Top() const;
    virtual int Width() const;
    virtual int Height() const;
    // Moves and sizes the control; a container then docks its children again.
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const;
    // The size of the area inside the control, where its children sit.
    virtual int ClientWidth() const;
    virtual int ClientHeight() const;

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);

    bool Visible() const;
    void SetVisible(bool visible);

    // The background colour; system colours follow the desktop's palette.
    TColor Color() const { return color_; }
    void SetColor(TColor color);

    // What screen readers call the control: the name given for them where there is one (a list
    // is named after the heading over it), else its caption, else its component name.
    String AccessibleName() const;
    void SetAccessibleName(const String& name);
    // What they say it is for, where the program says it; nothing for most controls.
    const String& AccessibleDescription() const { return accessibleDescription_; }
    void SetAccessibleDescription(const String& description);
    // Hands both to the window system; the layout does once every control is named.
    void UpdateAccessibleText();

    // The native side of this control; for the backend and its tests.
    backend::ControlPeer& Peer() const { return *peer_; }

protected:
    TControl(TComponent* owner, std::unique_ptr<backend::ControlPeer> peer, TColor color);
    // Called after the size of the control changed.
    virtual void Resized() {}
    // The caption the control shows, for the controls that have one.
    virtual String AccessibleCaption() const { return String(); }

private:
    std::unique_ptr<backend::ControlPeer> peer_;
    String accessibleName_;
    String accessibleDescription_;
    TWinControl* parent_ = nullptr;
    TAlign align_ = alNone;
    bool visible_ = true;
    TColor color_;
};

// Holds back all docking while it lives. A layout gives its settings one at a time; docking on
// the way would move controls by the settings read so far, and the order of controls on one side
// comes from their places.
class DockingPause {
public:
    DockingPause();
    ~DockingPause();
    DockingPause(const DockingPause&) = delete;
    DockingPause& operator=(const DockingPause&) = delete;

    static bool Active();
};

// A control that holds other controls and can take the keyboard focus.
class TWinControl : public TControl {
public:
    ~TWinControl() override;

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(index); }

    // Place in the parent's tab sequence; lower comes first, ties keep the order of insertion.
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int order) { tabOrder_ = order; }
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool tabStop);
    bool Focused() const;
    void SetFocus();

    // Every backend paints through a back buffer already; the flag is kept for the program.
    bool DoubleBuffered() const { return doubleBuffered_; }
    void SetDoubleBuffered(bool doubleBuffered) { doubleBuffered_ = doubleBuffered; }

    // Docks the aligned children: first the top ones (by top), then bottom (lowest first), left
    // (by left), right (rightmost first), then the client ones in what is left. Children with
    // equal positions keep their order of insertion.
    void AlignControls();

    // The tab stops inside this control, in tab sequence, descending into containers.
    std::vector<TWinControl*> TabSequence() const;

protected:
    TWinControl(TComponent* owner, std::unique_ptr<backend::ControlPeer> peer, TColor color,
                bool tabStop);
    // The part of the client area that aligned children share; borders are left out.
    virtual TRect AlignRect() const;
    void Resized() override { AlignControls(); }

private:
    friend class TControl;
    void AppendTabSequence(std::vector<TWinControl*>& sequence) const;

    std::vector<TControl*> controls_;
    int tabOrder_ = 0;
    bool tabStop_;
    bool doubleBuffered_ = false;
};

} // namespace ui
