/*
 * Keeps two separate trees of components. The owner tree, held in components_, decides who deletes
 * whom; the parent tree, held in controls_, decides what sits inside what and how it is docked.
 * Position and size are not stored here but read from and written to the native peer. Changing a
 * control's alignment or visibility runs its parent's AlignControls, which deals out the room in
 * AlignRect through SetBounds, and SetBounds calls Resized when the size came out different.
 */
#include "Component.h"

#include "Peers.h"

#include <algorithm>
#include <array>

namespace ui {

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_ != nullptr) {
        owner_->components_.push_back(this);
    }
}

TComponent::~TComponent() {
    // Finds an empty list when a derived destructor has already made this call. Derived classes
    // make it themselves so that owned components go while the derived part still exists.
    DestroyComponents();
    if (owner_ != nullptr) {
        // Shortens the list that the owner's DestroyComponents loops on, and lets an owned
        // component be deleted directly without its owner deleting it again.
        std::erase(owner_->components_, this);
    }
}

TComponent* TComponent::FindComponent(const String& name) const {
    // Searches direct components only, in the order they were added, so the first of two equal
    // names wins.
    for (TComponent* component : components_) {
        if (component->name_ == name) {
            return component;
        }
    }
    return nullptr;
}

void TComponent::DestroyComponents() {
    // Each one takes itself off the list as it goes.
    while (!components_.empty()) {
        // Takes the newest first, and looks at the list afresh each round because a destructor may
        // remove other entries too.
        delete components_.back();
    }
}

TControl::TControl(TComponent* owner, std::unique_ptr<backend::ControlPeer> peer, TColor color)
    : TComponent(owner), peer_(std::move(peer)), color_(color) {}

TControl::~TControl() {
    DestroyComponents();
    if (parent_ != nullptr) {
        std::erase(parent_->controls_, this);
    }
    // The peer goes with the control, taking its native object along.
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) {
        return;
    }
    if (parent_ != nullptr) {
        std::erase(parent_->controls_, this);
    }
    parent_ = parent;
    peer_->SetParent(parent_ != nullptr ? &parent_->Peer() : nullptr);
    if (parent_ != nullptr) {
        parent_->controls_.push_back(this);
        // SetVisible only records the flag while there is no parent, so the peer is told of it
        // here.
        peer_->SetVisible(visible_);
    }
}

int TControl::Left() const {
    return peer_->Bounds().Left;
}

int TControl::Top() const {
    return peer_->Bounds().Top;
}

int TControl::Width() const {
    return peer_->Bounds().Width();
}

int TControl::Height() const {
    return peer_->Bounds().Height();
}

void TControl::SetBounds(int left, int top, int width, int height) {
    const TRect before = peer_->Bounds();
    // A negative size counts as 0: left 10 with width -5 gives a right edge of 10.
    peer_->SetBounds(TRect(left, top, left + std::max(width, 0), top + std::max(height, 0)));
    // Read back from the peer, so Resized follows the size it really took; a mere move does not
    // raise it.
    const TRect after = peer_->Bounds();
    if (after.Width() != before.Width() || after.Height() != before.Height()) {
        Resized();
    }
}

TRect TControl::BoundsRect() const {
    return peer_->Bounds();
}

int TControl::ClientWidth() const {
    return peer_->ClientWidth();
}

int TControl::ClientHeight() const {
    return peer_->ClientHeight();
}

void TControl::SetAlign(TAlign align) {
    align_ = align;
    if (parent_ != nullptr) {
        parent_->AlignControls();
    }
}

bool TControl::Visible() const {
    // A window is visible when it is shown; a control inside one when it is not hidden.
    return parent_ == nullptr ? peer_->IsShown() : visible_;
}

void TControl::SetVisible(bool visible) {
    visible_ = visible;
    if (parent_ != nullptr) {
        peer_->SetVisible(visible);
        parent_->AlignControls();
    }
}

String TControl::AccessibleName() const {
    if (!accessibleName_.empty()) {
        return accessibleName_;
    }
    const String caption = AccessibleCaption();
    return caption.empty() ? Name() : caption;
}

void TControl::SetAccessibleName(const String& name) {
    accessibleName_ = name;
    UpdateAccessibleText();
}

void TControl::SetAccessibleDescription(const String& description) {
    accessibleDescription_ = description;
    UpdateAccessibleText();
}

void TControl::UpdateAccessibleText() {
    // The name can come from the caption, so a control whose caption changes has to call this
    // again.
    peer_->SetAccessibleText(AccessibleName(), AccessibleDescription());
}

void TControl::SetColor(TColor color) {
    color_ = color;
    peer_->ColorChanged();
}

TWinControl::TWinControl(TComponent* owner, std::unique_ptr<backend::ControlPeer> peer,
                         TColor color, bool tabStop)
    : TControl(owner, std::move(peer), color), tabStop_(tabStop) {}

TWinControl::~TWinControl() {
    // What this control owns goes first; what is left inside it only lived here, and is taken
    // off before the native parent goes.
    DestroyComponents();
    while (!controls_.empty()) {
        // SetParent takes the control off controls_, which is what ends the loop; the control
        // itself is not deleted.
        controls_.back()->SetParent(nullptr);
    }
}

void TWinControl::SetTabStop(bool tabStop) {
    tabStop_ = tabStop;
    Peer().SetTabStop(tabStop);
}

bool TWinControl::Focused() const {
    return Peer().HasFocus();
}

void TWinControl::SetFocus() {
    Peer().SetFocus();
}

TRect TWinControl::AlignRect() const {
    return TRect(0, 0, ClientWidth(), ClientHeight());
}

namespace {

// A count rather than a flag, so pauses can nest; it holds for all windows at once.
int dockingPauses = 0;

} // namespace

DockingPause::DockingPause() {
    ++dockingPauses;
}

DockingPause::~DockingPause() {
    // Layouts skipped during the pause are not made up for here: AlignControls has to be called
    // again afterwards.
    --dockingPauses;
}

bool DockingPause::Active() {
    return dockingPauses > 0;
}

namespace {

// The position that orders controls docked on one side: the edge nearest that side first.
int SideKey(const TControl& control) {
    switch (control.Align()) {
    case alTop:
        return control.Top();
    case alBottom:
        // Negated so that an ascending sort puts the lowest edge first: bottoms at 300 and 280
        // give -300 and -280.
        return -(control.Top() + control.Height());
    case alLeft:
        return control.Left();
    case alRight:
        return -(control.Left() + control.Width());
    default:
        return 0;
    }
}

} // namespace

void TWinControl::AlignControls() {
    if (DockingPause::Active()) {
        return;
    }
    TRect rect = AlignRect();
    // The order decides who gets the corners. In a 200 by 100 area, a top control 20 high takes
    // the full width, a left one 50 wide then gets the 80 rows below it, and the client is left
    // with 150 by 80.
    constexpr std::array sides = {alTop, alBottom, alLeft, alRight, alClient};
    for (const TAlign side : sides) {
        std::vector<TControl*> docked;
        for (TControl* control : controls_) {
            if (control->Align() == side && control->Visible()) {
                docked.push_back(control);
            }
        }
        // Sorted by present position, so moving a control can change its place on its side; ties
        // keep the order of controls_.
        std::stable_sort(docked.begin(), docked.end(), [](const TControl* a, const TControl* b) {
            return SideKey(*a) < SideKey(*b);
        });
        for (TControl* control : docked) {
            const int width = control->Width();
            const int height = control->Height();
            switch (side) {
            // What is left never goes below nothing: controls that do not fit get no room,
            // however many there are.
            case alTop:
                control->SetBounds(rect.Left, rect.Top, rect.Width(), height);
                rect.Top = std::min(rect.Top + height, rect.Bottom);
                break;
            case alBottom:
                control->SetBounds(rect.Left, rect.Bottom - height, rect.Width(), height);
                rect.Bottom = std::max(rect.Bottom - height, rect.Top);
                break;
            case alLeft:
                control->SetBounds(rect.Left, rect.Top, width, rect.Height());
                rect.Left = std::min(rect.Left + width, rect.Right);
                break;
            case alRight:
                control->SetBounds(rect.Right - width, rect.Top, width, rect.Height());
                rect.Right = std::max(rect.Right - width, rect.Left);
                break;
            default:
                // The rectangle is not reduced, so several client controls all get the same area.
                control->SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
                break;
            }
        }
    }
}

std::vector<TWinControl*> TWinControl::TabSequence() const {
    std::vector<TWinControl*> sequence;
    AppendTabSequence(sequence);
    return sequence;
}

void TWinControl::AppendTabSequence(std::vector<TWinControl*>& sequence) const {
    std::vector<TWinControl*> children;
    for (TControl* control : controls_) {
        if (auto* child = dynamic_cast<TWinControl*>(control)) {
            children.push_back(child);
        }
    }
    std::stable_sort(
        children.begin(), children.end(),
        [](const TWinControl* a, const TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    for (TWinControl* child : children) {
        // A container that is no tab stop is left out itself, but its children still follow in its
        // place: a panel of order 0 holding two edits, beside a button of order 1, gives edit,
        // edit, button.
        if (child->TabStop() && child->Visible()) {
            sequence.push_back(child);
        }
        child->AppendTabSequence(sequence);
    }
}

} // namespace ui
