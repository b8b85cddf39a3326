// The elements behind the peers: made, nested, placed and named through a few calls into the
// page (EM_JS: small functions of plain JavaScript compiled into the module's script, with no
// binding library between; see WebPage.js for the state they share).
#include "Web_p.h"

#include <emscripten.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace ui::web {

namespace {

// clang-format off
EM_JS(int, JsMake, (const char* tag, const char* kind, const char* name), {
    var element = document.createElement(UTF8ToString(tag));
    element.className = 'quorvel-' + UTF8ToString(kind);
    element.dataset.name = UTF8ToString(name);
    element.style.position = 'absolute';
    element.style.boxSizing = 'border-box';
    return QuorvelWeb.Add(element);
});
EM_JS(void, JsRemove, (int element), { QuorvelWeb.Remove(element); });
EM_JS(void, JsAppend, (int parent, int child), {
    var p = QuorvelWeb.elements[parent];
    var c = QuorvelWeb.elements[child];
    // Children go into a container's own box for them where it has one (a panel's caption
    // stays under them).
    (p.__children || p).appendChild(c);
});
EM_JS(void, JsDetach, (int element), {
    var e = QuorvelWeb.elements[element];
    if (e.parentNode) {
        e.parentNode.removeChild(e);
    }
});
EM_JS(void, JsSetStyle, (int element, const char* property, const char* value), {
    QuorvelWeb.elements[element].style.setProperty(UTF8ToString(property), UTF8ToString(value));
});
EM_JS(void, JsSetAttribute, (int element, const char* name, const char* value), {
    QuorvelWeb.elements[element].setAttribute(UTF8ToString(name), UTF8ToString(value));
});
EM_JS(void, JsRemoveAttribute, (int element, const char* name), {
    QuorvelWeb.elements[element].removeAttribute(UTF8ToString(name));
});
EM_JS(void, JsSetText, (int element, const char* text), {
    var e = QuorvelWeb.elements[element];
    (e.__text || e).textContent = UTF8ToString(text);
});
EM_JS(char*, JsText, (int element, int value), {
    var e = QuorvelWeb.elements[element];
    var text = value ? e.value : (e.__text || e).textContent;
    var size = lengthBytesUTF8(text) + 1;
    var copy = _malloc(size);
    if (copy) {
        stringToUTF8(text, copy, size);
    }
    return copy;
});
EM_JS(void, JsSetValue, (int element, const char* text), {
    QuorvelWeb.elements[element].value = UTF8ToString(text);
});
EM_JS(void, JsFocus, (int element), {
    QuorvelWeb.elements[element].focus({preventScroll: true});
});
EM_JS(int, JsFocused, (), { return QuorvelWeb.FocusedHandle(); });
EM_JS(int, JsShown, (int element), {
    var e = QuorvelWeb.elements[element];
    return e.isConnected && e.getClientRects().length > 0 ? 1 : 0;
});
EM_JS(int, JsRoot, (), {
    if (!QuorvelWeb.root) {
        var root = document.getElementById('quorvel');
        if (!root) {
            root = document.createElement('div');
            root.id = 'quorvel';
            document.body.appendChild(root);
        }
        QuorvelWeb.rootHandle = QuorvelWeb.Add(root);
        QuorvelWeb.Listen(root);
    }
    return QuorvelWeb.rootHandle;
});
// clang-format on

std::unordered_map<int, WebPeer*>& Peers() {
    static std::unordered_map<int, WebPeer*> peers;
    return peers;
}

} // namespace

namespace dom {

int Make(const char* tag, const char* kind, TControl& control) {
    return JsMake(tag, kind, control.Name().c_str());
}
void Remove(int element) {
    JsRemove(element);
}
void Append(int parent, int child) {
    JsAppend(parent, child);
}
void Detach(int element) {
    JsDetach(element);
}
void SetStyle(int element, const char* property, const char* value) {
    JsSetStyle(element, property, value);
}
void SetPixelStyle(int element, const char* property, int value) {
    char text[24];
    std::snprintf(text, sizeof text, "%dpx", value);
    JsSetStyle(element, property, text);
}
void SetAttribute(int element, const char* name, const String& value) {
    JsSetAttribute(element, name, value.c_str());
}
void RemoveAttribute(int element, const char* name) {
    JsRemoveAttribute(element, name);
}
void SetText(int element, const String& text) {
    JsSetText(element, text.c_str());
}
namespace {
String TakeText(char* copy) {
    if (copy == nullptr) {
        throw std::bad_alloc();
    }
    String text(copy);
    std::free(copy);
    return text;
}
} // namespace
String Text(int element) {
    return TakeText(JsText(element, 0));
}
String Value(int element) {
    return TakeText(JsText(element, 1));
}
void SetValue(int element, const String& text) {
    JsSetValue(element, text.c_str());
}
void Focus(int element) {
    JsFocus(element);
}
int Focused() {
    return JsFocused();
}
bool Shown(int element) {
    return JsShown(element) != 0;
}
int Root() {
    return JsRoot();
}

} // namespace dom

// Device pixel d shows the layer pixel under its middle, floor((d + 0.5) / ratio): then the
// device pixel under the middle of any layer pixel's place, floor((x + 0.5) * ratio), shows x at
// every ratio of 1 or more (the middle of d lies within half a device pixel of the place's
// middle, which is less than half a layer pixel), and a click there lands on x. A layer pixel x
// starts at device pixel round(x * ratio), where the browser snaps an element's edge, and that
// device pixel shows x too. A small allowance keeps a place given exactly on a device pixel's
// edge (d / ratio, as the browser may report it) in that pixel.
int DevicePixel(double cssPixels, double ratio) {
    return static_cast<int>(std::floor(cssPixels * ratio + 1e-6));
}

int LayerPixelOfDevice(int devicePixel, double ratio) {
    return static_cast<int>(std::floor((devicePixel + 0.5) / ratio));
}

int DeviceEdge(int layerPixels, double ratio) {
    return static_cast<int>(std::lround(layerPixels * ratio));
}

String CssColor(TColor color) {
    if (IsSystemColor(color)) {
        switch (color) {
        case clBtnFace:
            return "#c0c0c0";
        case clWindow:
            return "#ffffff";
        default:
            return "#000000";
        }
    }
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(color & 0xFFFFFFu));
    return text;
}

WebPeer::WebPeer(TControl& control, int element) : control_(control), element_(element) {
    Peers()[element_] = this;
}

WebPeer* focusOnShow = nullptr;

WebPeer::~WebPeer() {
    if (focusOnShow == this) {
        focusOnShow = nullptr;
    }
    Peers().erase(element_);
    if (MouseHolder() == this) {
        ReleaseMouse();
    }
    dom::Remove(element_);
}

WebPeer* WebPeer::OfElement(int element) {
    const auto found = Peers().find(element);
    return found != Peers().end() ? found->second : nullptr;
}

void WebPeer::SetParent(backend::ControlPeer* parent) {
    auto* web = dynamic_cast<WebPeer*>(parent);
    if (web == nullptr) {
        dom::Detach(element_);
        return;
    }
    dom::Append(web->Element(), element_);
}

void WebPeer::SetBounds(const TRect& bounds) {
    bounds_ = bounds;
    PlaceElement(bounds);
}

void WebPeer::PlaceElement(const TRect& bounds) {
    dom::SetPixelStyle(element_, "left", bounds.Left);
    dom::SetPixelStyle(element_, "top", bounds.Top);
    dom::SetPixelStyle(element_, "width", bounds.Width());
    dom::SetPixelStyle(element_, "height", bounds.Height());
}

void WebPeer::SetVisible(bool visible) {
    visible_ = visible;
    dom::SetStyle(element_, "display", visible ? "" : "none");
}

bool WebPeer::IsShown() const {
    return visible_ && dom::Shown(element_);
}

bool WebPeer::ShownInPage() const {
    return dom::Shown(element_);
}

void WebPeer::ColorChanged() {
    dom::SetStyle(element_, "background-color", CssColor(control_.Color()).c_str());
}

void WebPeer::SetTabStop(bool tabStop) {
    tabStop_ = tabStop;
    // Focusable by the program (Tab and presses), which moves the focus itself; the browser's
    // own Tab never runs, since the form takes the key.
    dom::SetAttribute(element_, "tabindex", tabStop ? "0" : "-1");
}

bool WebPeer::HasFocus() const {
    return dom::Focused() == element_ || (focusOnShow == this && !dom::Shown(element_));
}

void WebPeer::SetFocus() {
    // A form not yet shown gives the focus once it shows.
    if (!dom::Shown(element_)) {
        focusOnShow = this;
        return;
    }
    dom::Focus(element_);
}

void WebPeer::SetAccessibleText(const String& name, const String& description) {
    // The layout names every control before it names them for screen readers.
    dom::SetAttribute(element_, "data-name", control_.Name());
    dom::SetAttribute(element_, "aria-label", name);
    if (description.empty()) {
        dom::RemoveAttribute(element_, "aria-description");
    } else {
        dom::SetAttribute(element_, "aria-description", description);
    }
}

void ForEachPeer(const std::function<void(WebPeer&)>& visit) {
    std::vector<WebPeer*> peers;
    for (const auto& [element, peer] : Peers()) {
        peers.push_back(peer);
    }
    for (WebPeer* peer : peers) {
        visit(*peer);
    }
}

TPoint PlaceInForm(const WebPeer& peer) {
    TPoint place{0, 0};
    for (const TControl* control = &peer.Control(); control->Parent() != nullptr;
         control = control->Parent()) {
        place.x += control->Left();
        place.y += control->Top();
    }
    return place;
}

} // namespace ui::web
