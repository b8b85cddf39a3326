// The scroll bar, drawn from elements of its own: two arrows, the track and the thumb, with the
// classic desktop's rules.
//
// - A press on an arrow steps by SmallChange, on the track by LargeChange toward the pointer;
//   held, it repeats after a pause, the track's until the thumb reaches the pointer. A press on
//   the thumb drags it: the latest place the pointer passed wins, taken on the next turn of the
//   event loop, and the release takes any still noted. The middle button works as the left.
// - Left and Up step toward Min, Right and Down toward Max, the page keys by LargeChange, Home
//   and End to the ends, whatever modifier keys are held. A key held down repeats; a repeat is
//   only noted, and the one noted last is taken on the next turn, so steps never pile up behind a
//   slow redraw; the key's release drops one still noted.
// - The wheel steps by SmallChange a notch (a page a page), down and right toward Max.
// - Screen readers hear role "scrollbar", its orientation and its value.
#include "BasicControls.h"
#include "Reports.h"
#include "WebTesting.h"
#include "Web_p.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace ui::web {

namespace {

// clang-format off
EM_JS(void, JsBarParts, (int element), { QuorvelWeb.BarParts(element); });
EM_JS(void, JsBarLayout, (int element, int vertical, int length, int thickness, int arrow,
                          int thumbStart, int thumbLength, int pressed), { QuorvelWeb.BarLayout(element, vertical, length, thickness, arrow, thumbStart, thumbLength, pressed); });
EM_JS(void, JsBarFocusMark, (int element, int focused), { QuorvelWeb.BarFocusMark(element, focused); });
EM_JS(int, JsHasFocus, (int element), {
    return document.activeElement === QuorvelWeb.elements[element] ? 1 : 0;
});
EM_JS(void, JsListenFocus, (int element), { QuorvelWeb.BarListenFocus(element); });
// clang-format on

// The arrows' length along the bar, and the thumb's when the bar has no page size.
constexpr int kArrow = 17;
constexpr int kThumb = 17;
constexpr int kFirstRepeatMs = 400;
constexpr int kRepeatMs = 50;

namespace report = backend::report;

enum class Part { None, FirstArrow, LastArrow, FirstTrack, LastTrack, Thumb };

class ScrollBarPeer : public WebPeer, public backend::ScrollBarPeer {
public:
    explicit ScrollBarPeer(TScrollBar& bar)
        : WebPeer(bar, dom::Make("div", "scrollbar", bar)), bar_(bar) {
        JsBarParts(Element());
        JsListenFocus(Element());
        dom::SetAttribute(Element(), "role", "scrollbar");
        SetTabStop(true);
        UpdateAria();
        Layout();
    }
    ~ScrollBarPeer() override { StopRepeat(); }

    void SetBounds(const TRect& bounds) override {
        WebPeer::SetBounds(bounds);
        Layout();
    }
    void SetVertical(bool vertical) override {
        vertical_ = vertical;
        UpdateAria();
        Layout();
    }
    void SetRange(const backend::ScrollRange& range) override {
        range_ = range;
        UpdateAria();
        const int clamped = std::clamp(position_, range_.Min, std::max(range_.Min, range_.Max));
        if (clamped != position_) {
            Move(clamped);
        } else {
            Layout();
        }
    }
    int Position() const override { return position_; }
    void SetPosition(int position) override {
        Move(std::clamp(position, range_.Min, std::max(range_.Min, range_.Max)));
    }
    void StopPress() override {
        StopRepeat();
        pendingMove_.reset();
        pendingRepeat_.reset();
        dragging_ = false;
        pressed_ = Part::None;
        if (MouseHolder() == this) {
            ReleaseMouse();
        }
        Layout();
    }
    void ColorChanged() override {}
    void SetFocus() override {
        WebPeer::SetFocus();
        JsBarFocusMark(Element(), 1);
    }

    bool HoldsButton(int button) const override { return button == mbLeft || button == mbMiddle; }

    void PointerDown(const Event& event) override {
        if (event.button != mbLeft && event.button != mbMiddle) {
            return;
        }
        const int at = Along(event);
        pointer_ = at;
        const Part part = PartAt(at);
        pressed_ = part;
        switch (part) {
        case Part::Thumb:
            dragging_ = true;
            grab_ = at - Geometry().thumbStart;
            break;
        case Part::FirstArrow:
        case Part::LastArrow:
        case Part::FirstTrack:
        case Part::LastTrack:
            Step(part);
            if (pressed_ == part) {
                repeat_ = StartTimer(kFirstRepeatMs, [this] { Repeat(); });
            }
            break;
        case Part::None:
            break;
        }
        Layout();
    }
    void PointerMove(const Event& event) override {
        pointer_ = Along(event);
        if (!dragging_) {
            return;
        }
        pendingMove_ = pointer_;
        if (!movePosted_) {
            movePosted_ = true;
            PostAfterInput([this, alive = std::weak_ptr<bool>(alive_)] {
                if (alive.expired()) {
                    return;
                }
                movePosted_ = false;
                TakePendingMove();
            });
        }
    }
    void PointerUp(const Event& event, bool /*over*/) override {
        if (dragging_) {
            // The release's own place is the drag's last.
            pendingMove_ = Along(event);
            TakePendingMove();
        }
        dragging_ = false;
        pressed_ = Part::None;
        StopRepeat();
        Layout();
    }

    void PointerCancel() override { StopPress(); }

    void KeyDown(const Event& event) override {
        const std::optional<int> target = TargetOf(event.key);
        if (!target) {
            return;
        }
        if (event.repeat) {
            pendingRepeat_ = event.key;
            if (!repeatPosted_) {
                repeatPosted_ = true;
                PostAfterInput([this, alive = std::weak_ptr<bool>(alive_)] {
                    if (alive.expired()) {
                        return;
                    }
                    repeatPosted_ = false;
                    TakePendingRepeat();
                });
            }
            return;
        }
        pendingRepeat_.reset();
        Move(*target);
    }
    void KeyUp(const Event& event) override {
        if (pendingRepeat_ && *pendingRepeat_ == event.key) {
            pendingRepeat_.reset();
        }
    }
    void Wheel(const Event& event) override {
        wheel_ += event.delta;
        const int notches = static_cast<int>(std::trunc(wheel_));
        if (notches == 0) {
            return;
        }
        wheel_ -= notches;
        const int step = event.page ? range_.LargeChange : range_.SmallChange;
        SetPosition(position_ + notches * step);
    }

    ScrollBarPlace Geometry() const {
        ScrollBarPlace place;
        place.length = vertical_ ? Bounds().Height() : Bounds().Width();
        place.thickness = vertical_ ? Bounds().Width() : Bounds().Height();
        place.arrow = std::min(kArrow, place.length / 2);
        const int track = place.length - 2 * place.arrow;
        place.thumbLength = track >= 8 ? std::min(kThumb, track) : 0;
        const int span = range_.Max - range_.Min;
        const int room = track - place.thumbLength;
        place.thumbStart =
            place.arrow +
            (span > 0
                 ? static_cast<int>(
                       (static_cast<long long>(room) * (position_ - range_.Min) + span / 2) / span)
                 : 0);
        return place;
    }

private:
    int Along(const Event& event) const {
        const TPoint place = PlaceInForm(*this);
        return vertical_ ? static_cast<int>(std::floor(event.y)) - place.y
                         : static_cast<int>(std::floor(event.x)) - place.x;
    }

    Part PartAt(int at) const {
        const ScrollBarPlace place = Geometry();
        if (at < 0 || at >= place.length) {
            return Part::None;
        }
        if (at < place.arrow) {
            return Part::FirstArrow;
        }
        if (at >= place.length - place.arrow) {
            return Part::LastArrow;
        }
        if (place.thumbLength == 0) {
            return Part::None;
        }
        if (at < place.thumbStart) {
            return Part::FirstTrack;
        }
        if (at >= place.thumbStart + place.thumbLength) {
            return Part::LastTrack;
        }
        return Part::Thumb;
    }

    void Step(Part part) {
        switch (part) {
        case Part::FirstArrow:
            SetPosition(position_ - range_.SmallChange);
            break;
        case Part::LastArrow:
            SetPosition(position_ + range_.SmallChange);
            break;
        case Part::FirstTrack:
            SetPosition(position_ - range_.LargeChange);
            break;
        case Part::LastTrack:
            SetPosition(position_ + range_.LargeChange);
            break;
        default:
            break;
        }
    }

    // A press held on an arrow or the track goes on while the pointer stays on the part it went
    // down on (the track's part shrinks as the thumb comes).
    void Repeat() {
        repeat_ = 0;
        if (pressed_ == Part::None || pressed_ == Part::Thumb) {
            return;
        }
        if (PartAt(pointer_) == pressed_) {
            Step(pressed_);
        }
        if (pressed_ != Part::None) {
            repeat_ = StartTimer(kRepeatMs, [this] { Repeat(); });
        }
    }

    void StopRepeat() {
        if (repeat_ != 0) {
            StopTimer(repeat_);
            repeat_ = 0;
        }
    }

    void TakePendingMove() {
        if (!pendingMove_ || !dragging_) {
            pendingMove_.reset();
            return;
        }
        const int at = *pendingMove_;
        pendingMove_.reset();
        const ScrollBarPlace place = Geometry();
        const int room = place.length - 2 * place.arrow - place.thumbLength;
        const int span = range_.Max - range_.Min;
        if (room <= 0 || span <= 0) {
            return;
        }
        const long long offset = at - grab_ - place.arrow;
        const long long position =
            range_.Min + (offset * span + (offset >= 0 ? room / 2 : -(room / 2))) / room;
        SetPosition(static_cast<int>(std::clamp<long long>(position, range_.Min, range_.Max)));
    }

    void TakePendingRepeat() {
        if (!pendingRepeat_) {
            return;
        }
        const KeyCode key = *pendingRepeat_;
        pendingRepeat_.reset();
        if (!HasFocus()) {
            return;
        }
        if (const std::optional<int> target = TargetOf(key)) {
            Move(*target);
        }
    }

    std::optional<int> TargetOf(KeyCode key) const {
        switch (key) {
        case KeyCode::Left:
        case KeyCode::Up:
            return position_ - range_.SmallChange;
        case KeyCode::Right:
        case KeyCode::Down:
            return position_ + range_.SmallChange;
        case KeyCode::PageUp:
            return position_ - range_.LargeChange;
        case KeyCode::PageDown:
            return position_ + range_.LargeChange;
        case KeyCode::Home:
            return range_.Min;
        case KeyCode::End:
            return range_.Max;
        default:
            return std::nullopt;
        }
    }

    // Moves the thumb to a place in the range; a change is reported.
    void Move(int position) {
        position = std::clamp(position, range_.Min, std::max(range_.Min, range_.Max));
        if (position == position_) {
            return;
        }
        position_ = position;
        Layout();
        dom::SetAttribute(Element(), "aria-valuenow", std::to_string(position_));
        report::PositionChanged(bar_);
    }

    void UpdateAria() {
        dom::SetAttribute(Element(), "aria-orientation", vertical_ ? "vertical" : "horizontal");
        dom::SetAttribute(Element(), "aria-valuemin", std::to_string(range_.Min));
        dom::SetAttribute(Element(), "aria-valuemax", std::to_string(range_.Max));
        dom::SetAttribute(Element(), "aria-valuenow", std::to_string(position_));
    }

    void Layout() {
        const ScrollBarPlace place = Geometry();
        const int pressed = pressed_ == Part::FirstArrow ? 1 : pressed_ == Part::LastArrow ? 2 : 0;
        JsBarLayout(Element(), vertical_ ? 1 : 0, place.length, place.thickness, place.arrow,
                    place.thumbStart, place.thumbLength, pressed);
        JsBarFocusMark(Element(), JsHasFocus(Element()));
    }

    TScrollBar& bar_;
    bool vertical_ = false;
    backend::ScrollRange range_;
    int position_ = 0;
    Part pressed_ = Part::None;
    bool dragging_ = false;
    int grab_ = 0;
    int pointer_ = 0;
    int repeat_ = 0;
    std::optional<int> pendingMove_;
    bool movePosted_ = false;
    std::optional<KeyCode> pendingRepeat_;
    bool repeatPosted_ = false;
    double wheel_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace

ScrollBarPlace PlaceOfScrollBar(const TScrollBar& bar) {
    return dynamic_cast<const ScrollBarPeer&>(bar.Peer()).Geometry();
}

} // namespace ui::web

namespace ui::backend {

std::unique_ptr<ScrollBarPeer> MakeScrollBarPeer(TScrollBar& bar) {
    return std::make_unique<web::ScrollBarPeer>(bar);
}

} // namespace ui::backend
