// The image control: a <canvas> as large as the control, in device pixels, filled from the
// bitmap's own pixels; and the mouse releases it receives.
//
// The bitmap's 0xFFRRGGBB words lie in memory as the bytes B, G, R, A; the canvas takes R, G, B,
// A. One pass here turns each device pixel of the picture's place into the bytes of the layer
// pixel it shows, into a buffer of the module's memory that the page hands to putImageData as it
// stands: nothing is done per pixel in JavaScript. Each device pixel, counted from the form's
// corner, shows the layer pixel it falls in (DevicePixel and LayerPixelOfDevice, Web_p.h), and a
// click on it lands on that same pixel: whole pixels at any device pixel ratio, never smoothed.
// Beside the picture the canvas is clear, and the parent shows through.
#include "Image.h"
#include "Reports.h"
#include "Web_p.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace ui::web {

namespace {

// clang-format off
EM_JS(double, JsRatio, (), { return window.devicePixelRatio || 1; });
EM_JS(void, JsCanvasSize, (int element, int width, int height), {
    var canvas = QuorvelWeb.elements[element];
    if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
    }
});
EM_JS(void, JsCanvasPut, (int element, const void* bytes, int width, int height), {
    var canvas = QuorvelWeb.elements[element];
    if (!canvas.__context) {
        canvas.__context = canvas.getContext('2d', {alpha: true});
    }
    if (width <= 0 || height <= 0) {
        canvas.__context.clearRect(0, 0, canvas.width, canvas.height);
        return;
    }
    var data = new Uint8ClampedArray(HEAPU8.buffer, bytes, width * height * 4);
    canvas.__context.putImageData(new ImageData(data, width, height), 0, 0);
});
// The underlay: beside the canvas, just before it in its parent (so under it), one CSS pixel
// larger all round, seen by neither the pointer nor screen readers.
EM_JS(int, JsMakeUnderlay, (), {
    var underlay = document.createElement("canvas");
    underlay.className = "quorvel-image-underlay";
    underlay.setAttribute("aria-hidden", "true");
    underlay.style.position = "absolute";
    underlay.style.pointerEvents = "none";
    underlay.style.imageRendering = "pixelated";
    underlay.style.display = "none";
    return QuorvelWeb.Add(underlay);
});
EM_JS(void, JsRemoveUnderlay, (int underlay), { QuorvelWeb.Remove(underlay); });
EM_JS(void, JsPlaceUnderlay, (int underlay, int element, int left, int top, int width, int height), {
    var u = QuorvelWeb.elements[underlay];
    var e = QuorvelWeb.elements[element];
    if (e.parentNode) {
        if (u.nextSibling !== e || u.parentNode !== e.parentNode) {
            e.parentNode.insertBefore(u, e);
        }
    } else if (u.parentNode) {
        u.parentNode.removeChild(u);
    }
    u.style.left = (left - 1) + "px";
    u.style.top = (top - 1) + "px";
    u.style.width = (width + 2) + "px";
    u.style.height = (height + 2) + "px";
    u.__hidden = e.style.display === "none";
});
EM_JS(void, JsUnderlayShown, (int underlay, int shown), {
    var u = QuorvelWeb.elements[underlay];
    u.style.display = shown && !u.__hidden ? "" : "none";
});
// clang-format on

namespace report = backend::report;

constexpr std::uint32_t Rgba(std::uint32_t pixel) {
    // 0xAARRGGBB to the bytes R, G, B, A (0xAABBGGRR read as a little-endian word), opaque.
    return 0xFF000000u | (pixel & 0x0000FF00u) | (pixel >> 16 & 0xFFu) | (pixel & 0xFFu) << 16;
}

TShiftState ShiftOf(const Event& event) {
    TShiftState shift = event.shift;
    shift |= event.buttons & 1u ? ssLeft : 0;
    shift |= event.buttons & 2u ? ssRight : 0;
    shift |= event.buttons & 4u ? ssMiddle : 0;
    return shift;
}

class ImagePeer : public WebPeer, public backend::ImagePeer {
public:
    explicit ImagePeer(TImage& image)
        : WebPeer(image, dom::Make("canvas", "image", image)), image_(image),
          underlay_(JsMakeUnderlay()) {}
    ~ImagePeer() override {
        ImageGone(this);
        JsRemoveUnderlay(underlay_);
    }

    void SetParent(backend::ControlPeer* parent) override {
        WebPeer::SetParent(parent);
        PlaceUnderlay();
    }
    void SetVisible(bool visible) override {
        WebPeer::SetVisible(visible);
        PlaceUnderlay();
    }

    void PictureChanged() override { Schedule(); }
    void Invalidate() override { Schedule(); }
    void SetBounds(const TRect& bounds) override {
        WebPeer::SetBounds(bounds);
        PlaceUnderlay();
        Schedule();
    }
    void PageResized() override { Schedule(); }
    void ColorChanged() override {}
    bool TakesFocusOnPress() const override { return false; }

    void PointerUp(const Event& event, bool over) override {
        const TMouseButton button = static_cast<TMouseButton>(event.button);
        // The left button's release comes wherever it is made, since the image holds the mouse
        // from its press; the others' only over the image.
        if (button != mbLeft && !over) {
            return;
        }
        const TPoint place = PlaceInForm(*this);
        const int x = LayerPixelOfDevice(DevicePixel(event.x, event.ratio), event.ratio) - place.x;
        const int y = LayerPixelOfDevice(DevicePixel(event.y, event.ratio), event.ratio) - place.y;
        report::ImageReleased(image_, button, ShiftOf(event), x, y);
    }

    // Paints what waits to be painted, now; the layer calls it before input once a display
    // refresh has passed since the last frame.
    void PaintNow() override {
        if (PaintIfPending()) {
            PaintedAhead();
        }
    }
    std::chrono::steady_clock::duration RefreshInterval() const override {
        return std::chrono::microseconds(16667);
    }

    bool PaintIfPending() {
        if (!pending_) {
            return false;
        }
        pending_ = false;
        ImageGone(this);
        // The image's own entry from the loop: nothing that fails here leaves it.
        report::Guarded([this] {
            Paint();
            report::ImagePainted(image_);
        });
        return true;
    }

private:
    void PlaceUnderlay() {
        const TRect bounds = Bounds();
        JsPlaceUnderlay(underlay_, Element(), bounds.Left, bounds.Top, bounds.Width(),
                        bounds.Height());
    }

    void Schedule() {
        if (!pending_) {
            pending_ = true;
            ImageWaiting([this] { return PaintIfPending(); }, this);
        }
    }

    // Where the picture shows inside the control, in layer pixels.
    TRect PictureRect(const core::PixelBuffer& pixels) const {
        const int width = Bounds().Width();
        const int height = Bounds().Height();
        if (image_.Stretch()) {
            return TRect(0, 0, width, height);
        }
        if (image_.Center()) {
            const int left = (width - pixels.width) / 2;
            const int top = (height - pixels.height) / 2;
            return TRect(left, top, left + pixels.width, top + pixels.height);
        }
        return TRect(0, 0, pixels.width, pixels.height);
    }

    // Paints the canvas, and the underlay where the control's edges fall inside device pixels.
    void Paint() {
        const double ratio = JsRatio();
        const TPoint origin = PlaceInForm(*this);
        const TRect box(origin.x, origin.y, origin.x + Bounds().Width(),
                        origin.y + Bounds().Height());
        PaintInto(Element(), box, origin, ratio);
        const auto whole = [ratio](int layer) {
            const double device = layer * ratio;
            return device == static_cast<double>(static_cast<long long>(device));
        };
        const bool edgesWhole =
            whole(box.Left) && whole(box.Top) && whole(box.Right) && whole(box.Bottom);
        JsUnderlayShown(underlay_, edgesWhole ? 0 : 1);
        if (!edgesWhole) {
            PaintInto(underlay_, TRect(box.Left - 1, box.Top - 1, box.Right + 1, box.Bottom + 1),
                      origin, ratio);
        }
    }

    // Fills a canvas whose box is `box` (the form's layer pixels) with what the control at
    // `origin` shows there: each device pixel the layer pixel under its middle, clear outside the
    // control's picture.
    void PaintInto(int element, const TRect& box, TPoint origin, double ratio) {
        // The canvas covers the device pixels the browser gives its box.
        const int deviceLeft = DeviceEdge(box.Left, ratio);
        const int deviceTop = DeviceEdge(box.Top, ratio);
        const int width = DeviceEdge(box.Right, ratio) - deviceLeft;
        const int height = DeviceEdge(box.Bottom, ratio) - deviceTop;
        JsCanvasSize(element, std::max(width, 0), std::max(height, 0));
        TPicture& picture = *image_.Picture();
        const core::PixelBuffer pixels =
            picture.HasBitmap() ? picture.Bitmap()->Pixels() : core::PixelBuffer{};
        if (pixels.pixels == nullptr || width <= 0 || height <= 0) {
            JsCanvasPut(element, nullptr, 0, 0);
            return;
        }
        const TRect place = PictureRect(pixels);
        // Each device column and row: the picture's pixel it shows, or -1 beside the picture
        // or outside the control.
        columns_.resize(static_cast<std::size_t>(width));
        rows_.resize(static_cast<std::size_t>(height));
        const auto source = [&](int device, int deviceOrigin, int layerOrigin, int first,
                                int extent, int size, int controlExtent) {
            const int layer = LayerPixelOfDevice(deviceOrigin + device, ratio) - layerOrigin;
            if (layer < first || layer >= first + extent || layer < 0 || layer >= controlExtent) {
                return -1;
            }
            return image_.Stretch() ? static_cast<int>(static_cast<long long>(layer - first) *
                                                       size / std::max(extent, 1))
                                    : layer - first;
        };
        for (int x = 0; x < width; ++x) {
            columns_[static_cast<std::size_t>(x)] = source(
                x, deviceLeft, origin.x, place.Left, place.Width(), pixels.width, Bounds().Width());
        }
        for (int y = 0; y < height; ++y) {
            rows_[static_cast<std::size_t>(y)] =
                source(y, deviceTop, origin.y, place.Top, place.Height(), pixels.height,
                       Bounds().Height());
        }
        bytes_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            std::uint32_t* to = bytes_.data() + static_cast<std::size_t>(y) * width;
            const int row = rows_[static_cast<std::size_t>(y)];
            if (row < 0) {
                std::fill(to, to + width, 0u);
                continue;
            }
            const std::uint32_t* from = pixels.Row(row);
            for (int x = 0; x < width; ++x) {
                const int column = columns_[static_cast<std::size_t>(x)];
                to[x] = column >= 0 ? Rgba(from[column]) : 0u;
            }
        }
        JsCanvasPut(element, bytes_.data(), width, height);
    }

    TImage& image_;
    // A second canvas under the first, a layer pixel larger all round, drawn the same: where the
    // control's edge falls inside a device pixel, the browser blends the canvas's edge pixels
    // with what lies under them, and what lies there then is the same picture.
    int underlay_;
    bool pending_ = false;
    // Kept from one frame to the next, so a frame allocates nothing once the first has.
    std::vector<int> columns_;
    std::vector<int> rows_;
    std::vector<std::uint32_t> bytes_;
};

} // namespace

} // namespace ui::web

namespace ui::backend {

std::unique_ptr<ImagePeer> MakeImagePeer(TImage& image) {
    return std::make_unique<web::ImagePeer>(image);
}

} // namespace ui::backend
