// The window tests' driver on the web backend: real mouse and key events from Chromium's
// DevTools protocol, sent by the runner (run-window-tests.mjs) at the test's request, and the
// elements' own state read back from the page.
#include "Driver.h"
#include "FormScope.h"
#include "FramePacer.h"
#include "WebTesting.h"

#include <emscripten.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace window_test {
namespace {

// clang-format off
EM_ASYNC_JS(void, JsRequest, (const char* json), {
    await QuorvelDriver.Request(JSON.parse(UTF8ToString(json)));
});
// The C++ side stops here until the promise settles. The picture stays with QuorvelDriver, so
// JsGrabbedSize and JsGrabbed give this grab's result only when called after it.
EM_ASYNC_JS(void, JsGrab, (int x, int y, int width, int height), {
    await QuorvelDriver.Grab(x, y, width, height);
});
EM_JS(int, JsGrabbedSize, (int which), { return QuorvelDriver.GrabbedSize(which); });
// Writes the pixels straight into the module's memory, so out must already have room for the whole
// picture. The driver's Grab sizes its vector from JsGrabbedSize first.
EM_JS(void, JsGrabbed, (std::uint32_t* out), { QuorvelDriver.Grabbed(out); });
// The offset values are whole numbers measured from the element's offset parent, not from the
// page; JsPageBox gives the page's view. The index which picks left, top, width or height, 0 to 3.
EM_JS(int, JsBox, (int element, int which), {
    var e = QuorvelWeb.elements[element];
    return [e.offsetLeft, e.offsetTop, e.offsetWidth, e.offsetHeight][which];
});
EM_JS(int, JsPageBox, (int element, int which), {
    var box = QuorvelWeb.elements[element].getBoundingClientRect();
    return Math.round([box.left, box.top, box.right, box.bottom][which]);
});
EM_JS(int, JsParentElement, (int element), {
    var parent = QuorvelWeb.elements[element].parentElement;
    return parent ? QuorvelWeb.HandleOf(parent) : 0;
});
// An element under display: none has no client rects, and the computed visibility includes what is
// inherited, so a hidden ancestor counts too. Being covered or fully transparent does not make the
// answer 0.
EM_JS(int, JsVisible, (int element), {
    var e = QuorvelWeb.elements[element];
    return e.isConnected && e.getClientRects().length > 0 &&
           getComputedStyle(e).visibility === "visible" ? 1 : 0;
});
// The order of the tests matters: a form answers with the page's title whatever its tag, and a
// button with a __text node answers with that node alone, not with all its content. The result is
// a malloc'd copy that the caller must free, which Take does.
EM_JS(char*, JsNativeText, (int element), {
    var e = QuorvelWeb.elements[element];
    var text;
    if (e.classList.contains("quorvel-form")) {
        text = document.title;
    } else if (e.tagName === "INPUT") {
        text = e.value;
    } else if (e.__text) {
        text = e.__text.textContent;
    } else if (e.tagName === "BUTTON") {
        text = e.textContent;
    } else {
        text = "";
    }
    var size = lengthBytesUTF8(text) + 1;
    var copy = _malloc(size);
    stringToUTF8(text, copy, size);
    return copy;
});
EM_JS(char*, JsFontFace, (int element), { return QuorvelDriver.FontFace(element); });
// The computed size is a string in pixels, such as "13.333px"; parseFloat drops the unit and the
// result here is 13.
EM_JS(int, JsFontPixels, (int element), {
    return Math.round(parseFloat(getComputedStyle(QuorvelWeb.elements[element]).fontSize));
});
// The "| 0" turns a missing __count into 0, so an element that has no rows to count still gives an
// integer.
EM_JS(int, JsRowCount, (int element), { return QuorvelWeb.elements[element].__count | 0; });
EM_JS(int, JsRootSize, (int which), {
    var root = QuorvelWeb.root;
    return which === 0 ? root.clientWidth : root.clientHeight;
});
// clang-format on

std::string Take(char* text) {
    // The text is copied before its buffer is freed, and null gives an empty string. The pointer
    // must come from the module's malloc, and must not be used after this call.
    std::string copy(text != nullptr ? text : "");
    std::free(text);
    return copy;
}

const char* ButtonName(ui::TMouseButton button) {
    return button == ui::mbLeft ? "left" : button == ui::mbRight ? "right" : "middle";
}

// The bits of the DOM's "buttons" mask, which held_ is made of. Right is 2 and middle is 4, unlike
// the DOM's "button" numbers, where middle is 1 and right is 2.
int ButtonBit(ui::TMouseButton button) {
    return button == ui::mbLeft ? 1 : button == ui::mbRight ? 2 : 4;
}

// DevTools' modifiers: Alt 1, Ctrl 2, Meta 4, Shift 8.
int Modifiers(ui::TShiftState shift) {
    return ((shift & ui::ssAlt) != 0 ? 1 : 0) | ((shift & ui::ssCtrl) != 0 ? 2 : 0) |
           ((shift & ui::ssShift) != 0 ? 8 : 0);
}

// What a key event tells the page. KeyEvent pastes the strings into JSON as they are, so they must
// already be escaped for it. An empty text marks a key that types no character, and Type chooses
// the kind of event by that. Location is 0 for the main keys, 1 for a left-hand modifier and 3 for
// the keypad.
struct KeyInfo {
    const char* code;
    const char* key;
    int keyCode;
    int location;
    const char* text;
};

KeyInfo InfoOf(Key key) {
    switch (key) {
    case Key::Left:
        return {"ArrowLeft", "ArrowLeft", 37, 0, ""};
    case Key::Right:
        return {"ArrowRight", "ArrowRight", 39, 0, ""};
    case Key::Up:
        return {"ArrowUp", "ArrowUp", 38, 0, ""};
    case Key::Down:
        return {"ArrowDown", "ArrowDown", 40, 0, ""};
    case Key::PageUp:
        return {"PageUp", "PageUp", 33, 0, ""};
    case Key::PageDown:
        return {"PageDown", "PageDown", 34, 0, ""};
    case Key::Home:
        return {"Home", "Home", 36, 0, ""};
    case Key::End:
        return {"End", "End", 35, 0, ""};
    case Key::Tab:
    // Both are the same physical key; Type adds the Shift for ShiftTab.
    case Key::ShiftTab:
        return {"Tab", "Tab", 9, 0, ""};
    case Key::Space:
        return {"Space", " ", 32, 0, " "};
    case Key::Return:
        // The C++ string holds a backslash and an r, which JSON.parse turns into a carriage
        // return. A raw carriage return inside a JSON string would make the parse fail.
        return {"Enter", "Enter", 13, 0, "\\r"};
    case Key::Enter:
        // Only the code and the location tell this key from Return; key and keyCode are the same.
        return {"NumpadEnter", "Enter", 13, 3, "\\r"};
    }
    return {"Tab", "Tab", 9, 0, ""};
}

// The backend's own codes, for QueueKey, which makes event records itself instead of asking for
// browser events.
ui::web::KeyCode CodeOf(Key key) {
    switch (key) {
    case Key::Left:
        return ui::web::KeyCode::Left;
    case Key::Right:
        return ui::web::KeyCode::Right;
    case Key::Up:
        return ui::web::KeyCode::Up;
    case Key::Down:
        return ui::web::KeyCode::Down;
    case Key::PageUp:
        return ui::web::KeyCode::PageUp;
    case Key::PageDown:
        return ui::web::KeyCode::PageDown;
    case Key::Home:
        return ui::web::KeyCode::Home;
    case Key::End:
        return ui::web::KeyCode::End;
    case Key::Tab:
    case Key::ShiftTab:
        return ui::web::KeyCode::Tab;
    case Key::Space:
        return ui::web::KeyCode::Space;
    case Key::Return:
        return ui::web::KeyCode::Return;
    case Key::Enter:
        return ui::web::KeyCode::Enter;
    }
    return ui::web::KeyCode::None;
}

// Each gesture is turned into JSON requests to the runner, and each request is waited for before
// the next is sent. ProcessEvents then lets the backend handle what the page received. Points come
// in as the control's pixels and go out as page coordinates through PageOf; held_ carries the
// pressed buttons from one mouse event to the next.
class WebDriver final : public Driver {
public:
    void ProcessEvents() override { ui::web::ProcessEvents(); }

    // A new window has the size its layout gives it: the page is made that size.
    bool WaitShown(const ui::TForm& form) override {
        const ui::TRect designed = ui::web::DesignedClient(form);
        if (JsRootSize(0) != designed.Width() || JsRootSize(1) != designed.Height()) {
            ResizeClient(form, designed.Width(), designed.Height());
        }
        // The limit is a number of rounds, not a time. The form must be shown and also agree with
        // the page on the size, since a resize can reach the page before the form has taken it in.
        for (int i = 0; i < 100; ++i) {
            ProcessEvents();
            if (form.Peer().IsShown() && form.ClientWidth() == JsRootSize(0) &&
                form.ClientHeight() == JsRootSize(1)) {
                return true;
            }
        }
        return false;
    }

    void Press(const ui::TControl& control, ui::TMouseButton button, ui::TPoint point,
               ui::TShiftState shift) override {
        const Place place = PageOf(control, point);
        Mouse("mouseMoved", place, "none", 0, shift);
        // The bit is set before the event is sent, because a press reports its own button among
        // those down: a left press alone sends buttons 1. Release clears it first for the same
        // reason and sends 0.
        held_ |= ButtonBit(button);
        Mouse("mousePressed", place, ButtonName(button), 1, shift);
        ProcessEvents();
    }

    void Release(const ui::TControl& control, ui::TMouseButton button, ui::TPoint point,
                 ui::TShiftState shift) override {
        const Place place = PageOf(control, point);
        Mouse("mouseMoved", place, "none", 0, shift);
        held_ &= ~ButtonBit(button);
        Mouse("mouseReleased", place, ButtonName(button), 1, shift);
        ProcessEvents();
    }

    void Click(const ui::TControl& control, ui::TPoint point, ui::TMouseButton button) override {
        Press(control, button, point, 0);
        Release(control, button, point, 0);
    }

    void DoubleClick(const ui::TControl& control, ui::TPoint point) override {
        const Place place = PageOf(control, point);
        Mouse("mouseMoved", place, "none", 0, 0);
        // The browser takes the second press as part of a double-click from its clickCount of 2,
        // not from timing. Events are processed only after both clicks, at a place worked out
        // once.
        for (int count = 1; count <= 2; ++count) {
            held_ |= 1;
            Mouse("mousePressed", place, "left", count, 0);
            held_ &= ~1;
            Mouse("mouseReleased", place, "left", count, 0);
        }
        ProcessEvents();
    }

    void Drag(const ui::TControl& control, ui::TPoint from, ui::TPoint to) override {
        Press(control, ui::mbLeft, from, 0);
        constexpr int kSteps = 8;
        for (int step = 1; step <= kSteps; ++step) {
            // Multiplying before dividing makes the last step land exactly on the end point: from
            // 10 to 15, steps 1, 4 and 8 give 10, 12 and 15.
            const ui::TPoint at{from.x + (to.x - from.x) * step / kSteps,
                                from.y + (to.y - from.y) * step / kSteps};
            // The place is worked out anew at each step, so if the control moves during the drag,
            // the point stays relative to where it is now.
            Mouse("mouseMoved", PageOf(control, at), "left", 0, 0);
            ProcessEvents();
        }
        Release(control, ui::mbLeft, to, 0);
    }

    // Modifiers go down in the table's order and come up in reverse. Each event carries the state
    // after its own change: for ShiftTab, Shift down, Tab down and Tab up send modifiers 8, and
    // Shift up sends 0.
    void Type(Key key, ui::TShiftState shift) override {
        if (key == Key::ShiftTab) {
            shift |= ui::ssShift;
        }
        const struct {
            ui::TShiftState bit;
            KeyInfo info;
        } modifiers[] = {{ui::ssShift, {"ShiftLeft", "Shift", 16, 1, ""}},
                         {ui::ssCtrl, {"ControlLeft", "Control", 17, 1, ""}},
                         {ui::ssAlt, {"AltLeft", "Alt", 18, 1, ""}}};
        ui::TShiftState down = 0;
        for (const auto& modifier : modifiers) {
            if ((shift & modifier.bit) != 0) {
                down |= modifier.bit;
                KeyEvent("rawKeyDown", modifier.info, down);
            }
        }
        const KeyInfo info = InfoOf(key);
        // In DevTools a keyDown with text also types the character, while a rawKeyDown only
        // reports the key.
        KeyEvent(*info.text != 0 ? "keyDown" : "rawKeyDown", info, down);
        KeyEvent("keyUp", info, down);
        for (int i = 2; i >= 0; --i) {
            if ((shift & modifiers[i].bit) != 0) {
                down &= ~modifiers[i].bit;
                KeyEvent("keyUp", modifiers[i].info, down);
            }
        }
        ProcessEvents();
    }

    // Goes round the browser and the runner, and unlike Type does not process events afterwards,
    // so a test can line up several strokes before any is handled.
    void QueueKey(Key key, KeyStroke stroke) override {
        ui::web::Event event;
        event.kind =
            stroke == KeyStroke::Release ? ui::web::EventKind::KeyUp : ui::web::EventKind::KeyDown;
        event.key = CodeOf(key);
        event.repeat = stroke == KeyStroke::Repeat;
        event.shift = key == Key::ShiftTab ? ui::ssShift : 0;
        ui::web::QueueRecord(event);
    }

    bool InputWaiting() override { return ui::web::InputWaiting(); }

    void Hold(const ui::TControl& control, ui::TPoint point,
              std::chrono::milliseconds time) override {
        const Place place = PageOf(control, point);
        Mouse("mouseMoved", place, "none", 0, 0);
        held_ |= 1;
        Mouse("mousePressed", place, "left", 1, 0);
        const auto end = std::chrono::steady_clock::now() + time;
        // Events are processed throughout the wait, so the control can act while the button is
        // down. The time counts from when the press request has been answered.
        while (std::chrono::steady_clock::now() < end) {
            ProcessEvents();
        }
        held_ &= ~1;
        Mouse("mouseReleased", place, "left", 1, 0);
        ProcessEvents();
    }

    // The parts lie end to end in the bar's own pixels, with the thickness as height. With length
    // 200, arrow 17, thumbStart 50 and thumbLength 40 they are 0-17, 17-50, 50-90, 90-183 and
    // 183-200. A track part is empty when the thumb touches that arrow.
    ui::TRect Part(const ui::TScrollBar& bar, BarPart part) override {
        const ui::web::ScrollBarPlace place = ui::web::PlaceOfScrollBar(bar);
        const int h = place.thickness;
        switch (part) {
        case BarPart::LeftArrow:
            return ui::TRect(0, 0, place.arrow, h);
        case BarPart::RightArrow:
            return ui::TRect(place.length - place.arrow, 0, place.length, h);
        case BarPart::TrackLeft:
            return ui::TRect(place.arrow, 0, place.thumbStart, h);
        case BarPart::TrackRight:
            return ui::TRect(place.thumbStart + place.thumbLength, 0, place.length - place.arrow,
                             h);
        case BarPart::Thumb:
            return ui::TRect(place.thumbStart, 0, place.thumbStart + place.thumbLength, h);
        }
        return ui::TRect();
    }

    ui::TRect NativeBounds(const ui::TControl& control) override {
        const int element = ui::web::ElementOf(control);
        const int left = JsBox(element, 0);
        const int top = JsBox(element, 1);
        return ui::TRect(left, top, left + JsBox(element, 2), top + JsBox(element, 3));
    }

    // A page element that belongs to no control gives null, as does having no parent element, for
    // which the handle is 0.
    const ui::TControl* NativeParent(const ui::TControl& control) override {
        const int parent = JsParentElement(ui::web::ElementOf(control));
        const ui::web::WebPeer* peer = ui::web::WebPeer::OfElement(parent);
        return peer != nullptr ? &peer->Control() : nullptr;
    }

    bool NativeVisible(const ui::TControl& control) override {
        return JsVisible(ui::web::ElementOf(control)) != 0;
    }

    std::string NativeText(const ui::TControl& control) override {
        return Take(JsNativeText(ui::web::ElementOf(control)));
    }

    FontSeen Font(const ui::TControl& control) override {
        const int element = ui::web::ElementOf(control);
        return FontSeen{Take(JsFontFace(element)), JsFontPixels(element)};
    }

    // The rows the list's box is as tall as.
    int NativeRowCount(const ui::TListBox& list) override {
        return JsRowCount(ui::web::ElementOf(list));
    }

    ui::TRect NativeClient(const ui::TForm& /*form*/) override {
        return ui::TRect(0, 0, JsRootSize(0), JsRootSize(1));
    }

    // The runner's answer does not mean the form has its new size yet, so events are processed
    // until it does. After 100 rounds this returns without a sign of failure; a caller that
    // depends on the size must check it, as WaitShown does.
    void ResizeClient(const ui::TForm& form, int width, int height) override {
        Request("{\"op\":\"resize\",\"width\":" + std::to_string(width) +
                ",\"height\":" + std::to_string(height) + "}");
        for (int i = 0; i < 100; ++i) {
            ProcessEvents();
            if (form.ClientWidth() == width && form.ClientHeight() == height) {
                return;
            }
        }
    }

    PixelsSeen Grab(const ui::TControl& control) override {
        ProcessEvents();
        const int element = ui::web::ElementOf(control);
        const int left = JsPageBox(element, 0);
        const int top = JsPageBox(element, 1);
        // In device pixels, as the screen shows them.
        JsGrab(left, top, JsPageBox(element, 2) - left, JsPageBox(element, 3) - top);
        PixelsSeen seen;
        // The size comes from the picture, not from the box asked for: with two device pixels to a
        // CSS pixel, a box 50 wide gives a picture 100 wide.
        seen.width = JsGrabbedSize(0);
        seen.height = JsGrabbedSize(1);
        seen.pixels.assign(static_cast<std::size_t>(seen.width) * seen.height, 0);
        JsGrabbed(seen.pixels.data());
        return seen;
    }

private:
    struct Place {
        double x;
        double y;
    };

    // The middle of a pixel of the control, in the page's CSS pixels.
    static Place PageOf(const ui::TControl& control, ui::TPoint point) {
        // The position in the form is used as the position in the page, which holds only while the
        // form sits at the page's top-left corner. A control at (20, 10) and the point (3, 4) give
        // (23.5, 14.5).
        const ui::TPoint origin =
            ui::web::PlaceInForm(dynamic_cast<const ui::web::WebPeer&>(control.Peer()));
        return Place{origin.x + point.x + 0.5, origin.y + point.y + 0.5};
    }

    static void Request(const std::string& json) { JsRequest(json.c_str()); }

    // The button argument is the one the event is about, while "buttons" comes from held_, so
    // callers must update held_ before calling.
    void Mouse(const char* type, Place place, const char* button, int clickCount,
               ui::TShiftState shift) {
        char json[320];
        std::snprintf(json, sizeof json,
                      "{\"op\":\"mouse\",\"type\":\"%s\",\"x\":%.3f,\"y\":%.3f,"
                      "\"button\":\"%s\",\"buttons\":%d,\"clickCount\":%d,\"modifiers\":%d}",
                      type, place.x, place.y, button, held_, clickCount, Modifiers(shift));
        Request(json);
    }

    static void KeyEvent(const char* type, const KeyInfo& info, ui::TShiftState down) {
        char json[320];
        std::snprintf(json, sizeof json,
                      "{\"op\":\"key\",\"type\":\"%s\",\"code\":\"%s\",\"key\":\"%s\","
                      "\"windowsVirtualKeyCode\":%d,\"location\":%d,\"text\":\"%s\","
                      "\"modifiers\":%d}",
                      type, info.code, info.key, info.keyCode, info.location, info.text,
                      Modifiers(down));
        Request(json);
    }

    // The buttons down now, as ButtonBit's bits. It outlives each call: after a Press, later mouse
    // events report the button as held until its Release.
    int held_ = 0;
};

} // namespace

// One driver, made on the first call, serves all callers, so a button left pressed by one test is
// still in held_ for the next.
Driver& TheDriver() {
    static WebDriver driver;
    return driver;
}

} // namespace window_test
