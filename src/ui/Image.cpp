/*
 * Shows a bitmap that is created on first request. Drawing on its canvas reports to the frame
 * pacer, which asks the peer for one repaint until it has painted.
 */
#include "Image.h"

#include "FramePacer.h"
#include "Peers.h"

namespace ui {

TBitmap* TPicture::Bitmap() {
    if (bitmap_ == nullptr) {
        bitmap_ = std::make_unique<TBitmap>();
        bitmap_->Canvas()->OnChange = changed_;
    }
    return bitmap_.get();
}

TImage::TImage(TComponent* owner) : TImage(owner, backend::MakeImagePeer(*this).release()) {}

TImage::TImage(TComponent* owner, backend::ImagePeer* peer)
    : TControl(owner, std::unique_ptr<backend::ControlPeer>(peer), clBtnFace), peer_(*peer),
      picture_(std::make_unique<TPicture>([this] { frames::Changed(peer_); })) {
    frames::Added(peer_);
}

TImage::~TImage() {
    // Must come before the base destroys the peer, because the pacer's list holds a plain pointer
    // to it.
    frames::Removed(peer_);
}

void TImage::SetStretch(bool stretch) {
    stretch_ = stretch;
    peer_.Invalidate();
}

void TImage::SetCenter(bool center) {
    center_ = center;
    peer_.Invalidate();
}

void TImage::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) {
        OnMouseUp(this, button, shift, x, y);
    }
}

} // namespace ui
