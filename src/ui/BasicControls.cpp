#include "BasicControls.h"

#include "Guard.h"
#include "Peers.h"

#include <algorithm>

namespace ui {

namespace {

// The typed side of a peer the control has just handed to its base.
template <class Peer> Peer& PeerOf(const TControl& control) {
    return dynamic_cast<Peer&>(control.Peer());
}

} // namespace

TButton::TButton(TComponent* owner)
    : TWinControl(owner, backend::MakeButtonPeer(*this), clBtnFace, true),
      peer_(PeerOf<backend::ButtonPeer>(*this)) {}

String TButton::Caption() const {
    return peer_.Caption();
}

void TButton::SetCaption(const String& caption) {
    peer_.SetCaption(caption);
    UpdateAccessibleText();
}

void TButton::Click() {
    Guarded([this] {
        if (OnClick) {
            OnClick(this);
        }
    });
}

TEdit::TEdit(TComponent* owner)
    : TWinControl(owner, backend::MakeEditPeer(*this), clWindow, true),
      peer_(PeerOf<backend::EditPeer>(*this)) {}

String TEdit::Text() const {
    return peer_.Text();
}

void TEdit::SetText(const String& text) {
    peer_.SetText(text);
}

TListBox::TListBox(TComponent* owner)
    : TWinControl(owner, backend::MakeListBoxPeer(*this), clWindow, true),
      items_(std::make_unique<TStrings>()), peer_(PeerOf<backend::ListBoxPeer>(*this)) {
    items_->OnChange = [this] { peer_.ItemsChanged(); };
}

TListBox::~TListBox() {
    // The items go before the peer does: it forgets them all first, so it reads none on its way.
    items_->Clear();
    items_->OnChange = nullptr;
}

void TListBox::SetItemHeight(int height) {
    itemHeight_ = height;
    peer_.SetItemHeight(height);
}

TScrollBar::TScrollBar(TComponent* owner)
    : TWinControl(owner, backend::MakeScrollBarPeer(*this), clBtnFace, true),
      peer_(PeerOf<backend::ScrollBarPeer>(*this)) {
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
    const bool handled = Guarded([this] {
        if (OnChange) {
            OnChange(this);
        }
    });
    if (!handled) {
        peer_.StopPress();
    }
}

void TScrollBar::UpdateRange() {
    const int last = pageSize_ > 0 ? max_ - pageSize_ + 1 : max_;
    peer_.SetRange(backend::ScrollRange{min_, std::max(last, min_), smallChange_, largeChange_});
}

} // namespace ui
