// The image control with its picture.
#pragma once

#include "Canvas.h"
#include "Component.h"

#include <functional>
#include <memory>

namespace ui {

namespace backend {
class ImagePeer;
struct Reporter;
} // namespace backend

// What an image control shows: a bitmap, created white and empty on first use.
class TPicture {
public:
    explicit TPicture(std::function<void()> changed) : changed_(std::move(changed)) {}
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    TBitmap* Bitmap();
    bool HasBitmap() const { return bitmap_ != nullptr; }

private:
    std::function<void()> changed_;
    std::unique_ptr<TBitmap> bitmap_;
};

// Shows its picture's bitmap at its top-left corner (or centred, or stretched), repainting once
// per turn of the event loop after the bitmap's canvas has drawn.
//
// Mouse: a left press keeps the mouse until its release, so that release comes here wherever the
// pointer is. Right and middle releases come here when the pointer is over the image.
class TImage : public TControl {
public:
    explicit TImage(TComponent* owner);
    ~TImage() override;

    TPicture* Picture() { return picture_.get(); }
    bool Stretch() const { return stretch_; }
    void SetStretch(bool stretch);
    bool Center() const { return center_; }
    void SetCenter(bool center);

    TMouseEvent OnMouseUp;

    // The native side of this image; for the backend and its tests.
    backend::ImagePeer& PicturePeer() const { return peer_; }

private:
    friend struct backend::Reporter;
    TImage(TComponent* owner, backend::ImagePeer* peer);
    // Raises OnMouseUp; x and y are in the image's pixels.
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y);

    backend::ImagePeer& peer_;
    std::unique_ptr<TPicture> picture_;
    bool stretch_ = false;
    bool center_ = false;
};

} // namespace ui
