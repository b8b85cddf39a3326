/*
 * Keeps a panel's caption and bevels and invalidates its peer when they are set; setting a bevel
 * also realigns the children, since bevels narrow their area.
 */
#include "Panel.h"

#include "Peers.h"

namespace ui {

TPanel::TPanel(TComponent* owner)
    : TWinControl(owner, backend::MakePanelPeer(*this), clBtnFace, false) {}

void TPanel::SetCaption(const String& caption) {
    caption_ = caption;
    Peer().Invalidate();
    UpdateAccessibleText();
}

void TPanel::SetBevelOuter(TBevelCut bevel) {
    bevelOuter_ = bevel;
    Peer().Invalidate();
    AlignControls();
}

void TPanel::SetBevelInner(TBevelCut bevel) {
    bevelInner_ = bevel;
    Peer().Invalidate();
    AlignControls();
}

TRect TPanel::AlignRect() const {
    // With both bevels, a 100 by 50 client area leaves 2, 2, 98, 48.
    const int inset = (bevelOuter_ != bvNone ? 1 : 0) + (bevelInner_ != bvNone ? 1 : 0);
    return TRect(inset, inset, ClientWidth() - inset, ClientHeight() - inset);
}

} // namespace ui
