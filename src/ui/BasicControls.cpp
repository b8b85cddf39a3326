#include "BasicControls.h"

#include "Dispatch.h"
#include "Peers.h"

#include <algorithm>

namespace ui {

// Each control takes its peer's ownership in its base and keeps the typed side itself: the peer
// is made first, released into the delegated constructor, and owned again by the base at once.
TButton::TButton(TComponent* owner) : TButton(owner, backend::MakeButtonPeer(*this).release()) {}

TButton::TButton(TComponent* owner, backend::ButtonPeer* peer)
    : TWinControl(owner, std::unique_ptr<backend::ControlPeer>(peer), clBtnFace, true),
      peer_(*peer) {}

String TButton::Caption() const {
    return peer_.Caption();
}

void TButton::SetCaption(const String& caption) {
    peer_.SetCaption(caption);
    // The accessible name follows the caption, so it has to be handed on again.
    UpdateAccessibleText();
}

void TButton::Click() {
    Dispatched([this] { RaiseClick(); });
}

void TButton::RaiseClick() {
    if (OnClick) {
        OnClick(this);
    }
}

TEdit::TEdit(TComponent* owner) : TEdit(owner, backend::MakeEditPeer(*this).release()) {}

TEdit::TEdit(TComponent* owner, backend::EditPeer* peer)
    : TWinControl(owner, std::unique_ptr<backend::ControlPeer>(peer), clWindow, true),
      peer_(*peer) {}

String TEdit::Text() const {
    return peer_.Text();
}

void TEdit::SetText(const String& text) {
    peer_.SetText(text);
}

TListBox::TListBox(TComponent* owner)
    : TListBox(owner, backend::MakeListBoxPeer(*this).release()) {}

TListBox::TListBox(TComponent* owner, backend::ListBoxPeer* peer)
    : TWinControl(owner, std::unique_ptr<backend::ControlPeer>(peer), clWindow, true),
      items_(std::make_unique<TStrings>()), peer_(*peer) {
    items_->OnChange = [this] { ItemsChanged(); };
}

TListBox::~TListBox() {
    // The items go before the peer does: it forgets them all first, so it reads none on its way.
    items_->Clear();
    // Unhooked only after Clear, so that the callback is still there to tell the peer of the
    // emptying.
    items_->OnChange = nullptr;
}

void TListBox::ItemsChanged() {
    const int count = items_->Count();
    if (count < told_) {
        // Items the peer knows of are gone: it must forget them before it paints again.
        TellCount(count);
        return;
    }
    // New items, or others in the place of the ones told, are told of once per turn of the event
    // loop, however many came. The flag is set once the task is posted: should posting run out of
    // memory, the next change tries again.
    if (!tellPosted_) {
        backend::Post([this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.expired()) {
                return;
            }
            tellPosted_ = false;
            TellCount(items_->Count());
        });
        tellPosted_ = true;
    }
}

void TListBox::TellCount(int count) {
    told_ = count;
    peer_.SetCount(count);
}

void TListBox::SetItemHeight(int height) {
    itemHeight_ = height;
    peer_.SetItemHeight(height);
}

TScrollBar::TScrollBar(TComponent* owner)
    : TScrollBar(owner, backend::MakeScrollBarPeer(*this).release()) {}

TScrollBar::TScrollBar(TComponent* owner, backend::ScrollBarPeer* peer)
    : TWinControl(owner, std::unique_ptr<backend::ControlPeer>(peer), clBtnFace, true),
      peer_(*peer) {
    UpdateRange();
}

void TScrollBar::SetKind(TScrollBarKind kind) {
    kind_ = kind;
    peer_.SetVertical(kind == sbVertical);
}

void TScrollBar::SetMin(int min) {
    min_ = min;
    UpdateRange();
}

void TScrollBar::SetMax(int max) {
    max_ = max;
    UpdateRange();
}

int TScrollBar::Position() const {
    return peer_.Position();
}

void TScrollBar::SetPosition(int position) {
    peer_.SetPosition(position);
}

void TScrollBar::SetSmallChange(int change) {
    smallChange_ = change;
    UpdateRange();
}

void TScrollBar::SetLargeChange(int change) {
    largeChange_ = change;
    UpdateRange();
}

void TScrollBar::SetPageSize(int pageSize) {
    pageSize_ = pageSize;
    UpdateRange();
}

void TScrollBar::Changed() {
    if (OnChange) {
        OnChange(this);
    }
}

void TScrollBar::UpdateRange() {
    // With Max 100 and a page of 10 the last position is 91. With a page of 200 it would be -99,
    // so it is raised to Min below.
    const int last = pageSize_ > 0 ? max_ - pageSize_ + 1 : max_;
    peer_.SetRange(backend::ScrollRange{min_, std::max(last, min_), smallChange_, largeChange_});
}

} // namespace ui
