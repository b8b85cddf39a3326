/*
 * Implements the top-level window over a native form peer that holds its caption and client
 * bounds. Outer sizes are converted to client sizes on the way in and back on the way out. Once
 * the layout is built, accessible texts and the tab chain go to the peer; closing and destruction
 * are passed to the owner if it is a TFormHost.
 */
#include "Form.h"

#include "Dispatch.h"
#include "Peers.h"

namespace ui {

TForm::TForm(TComponent* owner) : TForm(owner, backend::MakeFormPeer(*this).release()) {}

// The base takes ownership of the raw pointer, while peer_ keeps a typed reference to the same
// object.
TForm::TForm(TComponent* owner, backend::FormPeer* peer)
    : TWinControl(owner, std::unique_ptr<backend::ControlPeer>(peer), clBtnFace, false),
      peer_(*peer) {}

TForm::~TForm() {
    if (TFormHost* host = Host()) {
        host->FormDestroyed(*this);
    }
}

TFormHost* TForm::Host() const {
    return dynamic_cast<TFormHost*>(Owner());
}

String TForm::Caption() const {
    return peer_.Caption();
}

void TForm::SetCaption(const String& caption) {
    peer_.SetCaption(caption);
    UpdateAccessibleText();
}

void TForm::SetFont(const TFont& font) {
    font_ = font;
    peer_.SetFont(font);
}

int TForm::Left() const {
    return peer_.Bounds().Left;
}

int TForm::Top() const {
    return peer_.Bounds().Top;
}

int TForm::Width() const {
    return peer_.Bounds().Width() + FrameWidth;
}

int TForm::Height() const {
    return peer_.Bounds().Height() + FrameHeight;
}

void TForm::SetBounds(int left, int top, int width, int height) {
    const TRect before = peer_.Bounds();
    // Width 408 gives a client width of 400; width 5 is clamped to 0 and reads back as 8.
    peer_.SetBounds(TRect(left, top, left + std::max(width - FrameWidth, 0),
                          top + std::max(height - FrameHeight, 0)));
    const TRect after = peer_.Bounds();
    // A mere move skips docking, since children are placed relative to the client area.
    if (after.Width() != before.Width() || after.Height() != before.Height()) {
        Resized();
    }
}

void TForm::Show() {
    if (!peer_.HasFocusedControl()) {
        const std::vector<TWinControl*> sequence = TabSequence();
        if (!sequence.empty()) {
            sequence.front()->SetFocus();
        }
    }
    peer_.Show(windowState_);
}

void TForm::SetWindowState(TWindowState state) {
    windowState_ = state;
    // While hidden, the state is just stored, and the next Show passes it on.
    if (peer_.IsShown()) {
        Show();
    }
}

void TForm::Close() {
    peer_.Close();
}

void TForm::DoCreate() {
    Dispatched([this] {
        if (OnCreate) {
            OnCreate(this);
        }
    });
}

void TForm::LayoutBuilt() {
    // Every control has its name and caption now.
    UpdateAccessibleText();
    for (int i = 0; i < ComponentCount(); ++i) {
        if (auto* control = dynamic_cast<TControl*>(Components(i))) {
            control->UpdateAccessibleText();
        }
    }
    // The chain is a snapshot: a later SetTabOrder does not update it by itself.
    std::vector<backend::ControlPeer*> chain;
    for (TWinControl* control : TabSequence()) {
        chain.push_back(&control->Peer());
    }
    peer_.SetTabChain(chain);
}

void TForm::CloseRequested() {
    if (TFormHost* host = Host()) {
        host->FormCloseRequested(*this);
    }
}

void TForm::DestroyedByWindowSystem() {
    CloseRequested();
}

} // namespace ui
