// The form, panel, button, edit box and list box as DOM elements.
#include "BasicControls.h"
#include "Form.h"
#include "Panel.h"
#include "Reports.h"
#include "Strings.h"
#include "Web_p.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

namespace ui::web {

namespace {

// clang-format off
EM_JS(void, JsSetTitle, (const char* title), { document.title = UTF8ToString(title); });
// The root has to exist by now: the form peer's constructor makes it through dom::Root(), and
// PageResized measures it for a shown form.
EM_JS(int, JsRootWidth, (), { return QuorvelWeb.root.clientWidth; });
EM_JS(int, JsRootHeight, (), { return QuorvelWeb.root.clientHeight; });
// The stylesheet of the backend's own elements: the classic desktop's look.
EM_JS(void, JsInstallStyle, (), { QuorvelWeb.InstallStyle(); });
EM_JS(void, JsPanelParts, (int element), { QuorvelWeb.PanelParts(element); });
EM_JS(void, JsPanelBevel, (int element, int outer, int inner), { QuorvelWeb.PanelBevel(element, outer, inner); });
EM_JS(void, JsListParts, (int element), { QuorvelWeb.ListParts(element); });
EM_JS(int, JsListScrollTop, (int element), { return QuorvelWeb.elements[element].scrollTop | 0; });
EM_JS(int, JsListClientHeight, (int element), {
    return QuorvelWeb.elements[element].clientHeight | 0;
});
// The inner box is given the height of all the items, so the browser's own scroll range covers
// rows that have no element: 100 items of 13 pixels make it 1300px tall.
EM_JS(void, JsListSize, (int element, int count, int height), {
    var list = QuorvelWeb.elements[element];
    list.__rows.style.height = (count * height) + 'px';
    list.__count = count;
});
EM_JS(void, JsListRows, (int element, int shown), { QuorvelWeb.ListRows(element, shown); });
// The text goes over with its length because a string view need not end in a zero byte.
EM_JS(void, JsListRow, (int element, int slot, int index, int count, int height,
                        const char* text, int length, int selected), { QuorvelWeb.ListRow(element, slot, index, count, height, text, length, selected); });
EM_JS(void, JsListScrollTo, (int element, int top), {
    QuorvelWeb.elements[element].scrollTop = top;
});
// clang-format on

// The form that is shown: its Tab chain moves the focus.
class FormPeer;
// Not owned. Show sets it and the peer's destructor clears it. Hiding the form leaves it set, and
// MoveFocus then finds no stops, since nothing inside a hidden form is shown in the page.
FormPeer* shownForm = nullptr;

namespace report = backend::report;

// ---- Form ----

class FormPeer : public WebPeer, public backend::FormPeer {
public:
    // The element joins the page at once but stays hidden until Show, so controls can be nested
    // and placed in it beforehand; a SetFocus in that time is kept in focusOnShow.
    explicit FormPeer(TForm& form) : WebPeer(form, dom::Make("div", "form", form)), form_(form) {
        dom::SetAttribute(Element(), "role", "application");
        dom::SetStyle(Element(), "background-color", CssColor(clBtnFace).c_str());
        dom::Append(dom::Root(), Element());
        dom::SetStyle(Element(), "display", "none");
    }
    ~FormPeer() override {
        // Another form may have been shown since, and its pointer must stay.
        if (shownForm == this) {
            shownForm = nullptr;
        }
    }

    // The form's place is its window's, kept; its size is the page's once it shows.
    void SetBounds(const TRect& bounds) override {
        bounds_ = bounds;
        // Once shown, the element fills the page by its 100% styles, so new bounds are recorded
        // without touching it. While not shown, they also become the designed size.
        if (!shown_) {
            designed_ = bounds;
            dom::SetPixelStyle(Element(), "width", bounds.Width());
            dom::SetPixelStyle(Element(), "height", bounds.Height());
        }
    }
    TRect Bounds() const override { return bounds_; }
    int ClientWidth() const override { return bounds_.Width(); }
    int ClientHeight() const override { return bounds_.Height(); }
    bool IsShown() const override { return shown_; }
    // True does nothing here: a form appears through Show, which also sets the title, the focus
    // and the size.
    void SetVisible(bool visible) override {
        if (!visible) {
            shown_ = false;
            dom::SetStyle(Element(), "display", "none");
        }
    }

    String Caption() const override { return caption_; }
    void SetCaption(const String& caption) override {
        caption_ = caption;
        if (shown_) {
            JsSetTitle(caption_.c_str());
        }
    }
    void SetFont(const TFont& font) override {
        String family = "\"" + font.Name + "\", sans-serif";
        dom::SetStyle(Element(), "font-family", family.c_str());
        // A negative height counts by its size, so -11 gives 11px.
        dom::SetPixelStyle(Element(), "font-size", std::abs(font.Height));
        dom::SetStyle(Element(), "color", CssColor(font.Color).c_str());
    }
    // The browser window is the form's: normal, minimised and maximised all show it filling the
    // page.
    void Show(int /*windowState*/) override {
        shown_ = true;
        shownForm = this;
        dom::SetStyle(Element(), "display", "");
        dom::SetStyle(Element(), "width", "100%");
        dom::SetStyle(Element(), "height", "100%");
        JsSetTitle(caption_.c_str());
        // This must follow the display change: SetFocus on an element still hidden would put it
        // straight back into focusOnShow. The pointer is emptied first, so a later Show does not
        // repeat the focus.
        if (WebPeer* focus = std::exchange(focusOnShow, nullptr)) {
            focus->SetFocus();
        }
        // Needs shown_ set, or it would return at once. If the page differs from the form's
        // bounds, this is where the controls are first docked to the page's size.
        PageResized();
    }
    // Takes the same path as the user closing the window; the peer hides nothing itself.
    void Close() override { report::CloseRequested(form_); }
    // Null entries and peers of another kind drop out in the cast. The chain holds plain pointers
    // which MoveFocus follows, so a peer must outlive its place in it.
    void SetTabChain(const std::vector<backend::ControlPeer*>& chain) override {
        chain_.clear();
        for (backend::ControlPeer* peer : chain) {
            if (auto* web = dynamic_cast<WebPeer*>(peer)) {
                chain_.push_back(web);
            }
        }
    }
    // Focus on the form's own element does not count, nor does focus on an element without a peer.
    bool HasFocusedControl() const override {
        WebPeer* focused = WebPeer::OfElement(dom::Focused());
        return focused != nullptr && focused != this;
    }
    void ColorChanged() override { WebPeer::ColorChanged(); }

    void PageResized() override {
        if (!shown_) {
            return;
        }
        const int width = JsRootWidth();
        const int height = JsRootHeight();
        // An unchanged size ends here, so the form does not dock its controls again for nothing.
        if (width == bounds_.Width() && height == bounds_.Height()) {
            return;
        }
        // The bounds change before the report, because ClientWidth and ClientHeight answer from
        // them while the form docks. The corner stays: Left 100 and a page 800 wide give Right
        // 900.
        bounds_.Right = bounds_.Left + width;
        bounds_.Bottom = bounds_.Top + height;
        report::Resized(form_);
    }

    // The stops are gathered anew at each move, so a control hidden or taken out of the Tab order
    // since the last one is passed over.
    void MoveFocus(bool forward) {
        std::vector<WebPeer*> stops;
        for (WebPeer* peer : chain_) {
            if (peer->TabStop() && peer->ShownInPage()) {
                stops.push_back(peer);
            }
        }
        if (stops.empty()) {
            return;
        }
        const auto focused =
            std::find(stops.begin(), stops.end(), WebPeer::OfElement(dom::Focused()));
        std::size_t next = 0;
        // With the focus outside the stops, Tab starts at the first and Shift+Tab at the last.
        if (focused == stops.end()) {
            next = forward ? 0 : stops.size() - 1;
        } else {
            const std::size_t at = static_cast<std::size_t>(focused - stops.begin());
            // Both directions wrap. The size is added before taking 1 off because the index is
            // unsigned: with 3 stops, back from 0 is (0 + 3 - 1) % 3 = 2.
            next = forward ? (at + 1) % stops.size() : (at + stops.size() - 1) % stops.size();
        }
        stops[next]->SetFocus();
    }

    // The bounds last set while the form was not shown; the page's size never enters them.
    TRect Designed() const { return designed_; }

private:
    TForm& form_;
    TRect bounds_;
    TRect designed_;
    String caption_;
    bool shown_ = false;
    std::vector<WebPeer*> chain_;
};

// ---- Panel ----

class PanelPeer : public WebPeer {
public:
    explicit PanelPeer(TPanel& panel)
        : WebPeer(panel, dom::Make("div", "panel", panel)), panel_(panel) {
        // Comes before any caption or child: dom::SetText writes to an element's inner text box if
        // it has one, and otherwise replaces the whole content, nested controls included.
        JsPanelParts(Element());
        dom::SetAttribute(Element(), "role", "group");
    }
    // The panel is made whole by the time it is put anywhere: its caption and bevels can be read
    // from then on (not while its peer is being made, inside the panel's construction).
    void SetParent(backend::ControlPeer* parent) override {
        WebPeer::SetParent(parent);
        Invalidate();
    }
    void Invalidate() override {
        dom::SetText(Element(), panel_.Caption());
        JsPanelBevel(Element(), static_cast<int>(panel_.BevelOuter()),
                     static_cast<int>(panel_.BevelInner()));
    }
    void ColorChanged() override { WebPeer::ColorChanged(); }
    bool TakesFocusOnPress() const override { return false; }

private:
    TPanel& panel_;
};

// ---- Button ----

// A push button: a left press holds the mouse and a release over the button clicks it; Space
// clicks it when it comes up, Return and the keypad's Enter when they go down, a key held down
// once.
class ButtonPeer : public WebPeer, public backend::ButtonPeer {
public:
    explicit ButtonPeer(TButton& button)
        : WebPeer(button, dom::Make("button", "button", button)), button_(button) {
        dom::SetAttribute(Element(), "type", "button");
        SetTabStop(true);
    }
    String Caption() const override { return caption_; }
    void SetCaption(const String& caption) override {
        caption_ = caption;
        dom::SetText(Element(), caption);
    }
    void ColorChanged() override { WebPeer::ColorChanged(); }

    void PointerDown(const Event& event) override {
        if (event.button == mbLeft) {
            Down(true);
        }
    }
    void PointerUp(const Event& event, bool over) override {
        // A release counts if the button is still down; after PointerCancel it does nothing. In
        // this class Clicked is the last step of each path, so no member is used after the
        // program's handler has run.
        if (event.button != mbLeft || !down_) {
            return;
        }
        Down(false);
        if (over) {
            report::Clicked(button_);
        }
    }
    void PointerCancel() override { Down(false); }
    void KeyDown(const Event& event) override {
        // Space only presses the button here; KeyUp makes the click. Auto-repeat is passed over
        // for both kinds of key, and Return or Enter with Shift, Ctrl or Alt does nothing.
        if (event.key == KeyCode::Space && !event.repeat) {
            spaceDown_ = true;
            Down(true);
        } else if ((event.key == KeyCode::Return || event.key == KeyCode::Enter) && !event.repeat &&
                   (event.shift & (ssShift | ssCtrl | ssAlt)) == 0) {
            report::Clicked(button_);
        }
    }
    void KeyUp(const Event& event) override {
        // A Space that went down elsewhere, before the focus came here, must not click when it
        // comes up.
        if (event.key == KeyCode::Space && spaceDown_) {
            spaceDown_ = false;
            Down(false);
            report::Clicked(button_);
        }
    }

private:
    void Down(bool down) {
        down_ = down;
        // Setting the attribute replaces the whole class list, so both values repeat the class
        // dom::Make gave the element.
        dom::SetAttribute(Element(), "class", down ? "quorvel-button down" : "quorvel-button");
    }

    TButton& button_;
    String caption_;
    bool down_ = false;
    bool spaceDown_ = false;
};

// ---- Edit box ----

class EditPeer : public WebPeer, public backend::EditPeer {
public:
    explicit EditPeer(TEdit& edit) : WebPeer(edit, dom::Make("input", "edit", edit)) {
        dom::SetAttribute(Element(), "type", "text");
        dom::SetAttribute(Element(), "spellcheck", "false");
        dom::SetAttribute(Element(), "autocomplete", "off");
        SetTabStop(true);
    }
    // The element holds the text and no copy is kept, so what the user types is seen at the next
    // read.
    String Text() const override { return dom::Value(Element()); }
    void SetText(const String& text) override { dom::SetValue(Element(), text); }
    void ColorChanged() override { WebPeer::ColorChanged(); }
};

// ---- List box ----

// The items where the list keeps them, shown a screenful at a time: a box as tall as all of them
// scrolls, and only the rows in sight are elements; the list box says how many there are.
class ListBoxPeer : public WebPeer, public backend::ListBoxPeer {
public:
    explicit ListBoxPeer(TListBox& list)
        : WebPeer(list, dom::Make("div", "list", list)), list_(list) {
        dom::SetAttribute(Element(), "role", "listbox");
        JsListParts(Element());
        SetTabStop(true);
    }

    // The list must already hold this many items, since Render reads them at once. The selection
    // is pulled back with the count: with item 2 selected, a count of 2 selects item 1, and a
    // count of 0 leaves -1, no selection.
    void SetCount(int count) override {
        announced_ = std::max(count, 0);
        selected_ = std::min(selected_, announced_ - 1);
        Render();
    }
    void SetItemHeight(int height) override {
        // Never below 1, because rows and pages are found by dividing by it.
        itemHeight_ = std::max(height, 1);
        Render();
    }
    void ColorChanged() override { WebPeer::ColorChanged(); }
    void SetBounds(const TRect& bounds) override {
        WebPeer::SetBounds(bounds);
        Render();
    }
    // The browser has already moved the box; the rows for the new position are filled in here.
    void Scrolled() override { Render(); }

    void PointerDown(const Event& event) override {
        if (event.button != mbLeft) {
            return;
        }
        const TPoint place = PlaceInForm(*this);
        // From the form's pixels to the list's content: a press at 100 on a list placed at 40 and
        // scrolled by 26 gives 100 - 40 - 2 + 26 = 84, which is row 6 at 13 pixels a row.
        const int y =
            static_cast<int>(std::floor(event.y)) - place.y - 2 + JsListScrollTop(Element());
        const int index = y / itemHeight_;
        // The test is on y and not the index because integer division rounds towards zero: -5 / 13
        // is 0 and would select the first row.
        if (y >= 0 && index < announced_) {
            Select(index);
        }
    }
    void KeyDown(const Event& event) override {
        // With no items the clamps below would give index -1 for End and Down.
        if (announced_ == 0) {
            return;
        }
        // Whole rows in sight, 7 for 100 pixels at 13 each, and at least 1 so that the page keys
        // move even in a very low list.
        const int page = std::max(JsListClientHeight(Element()) / itemHeight_, 1);
        int index = selected_;
        switch (event.key) {
        case KeyCode::Up:
        case KeyCode::Left:
            index = std::max(selected_ - 1, 0);
            break;
        case KeyCode::Down:
        case KeyCode::Right:
            index = std::min(selected_ + 1, announced_ - 1);
            break;
        case KeyCode::PageUp:
            index = std::max(selected_ - page, 0);
            break;
        case KeyCode::PageDown:
            // No selection counts as row 0 here, so a page of 7 leads from -1 to 7, not 6. Up and
            // Down need no such step: from -1 both arrive at 0.
            index = std::min(std::max(selected_, 0) + page, announced_ - 1);
            break;
        case KeyCode::Home:
            index = 0;
            break;
        case KeyCode::End:
            index = announced_ - 1;
            break;
        default:
            return;
        }
        Select(index);
    }

private:
    // Expects an index from 0 to announced_ - 1; both callers see to that.
    void Select(int index) {
        selected_ = index;
        // Scrolled into sight.
        const int top = JsListScrollTop(Element());
        const int height = JsListClientHeight(Element());
        // Scrolls no further than needed: a row above the view goes to its top, one below to its
        // bottom. In a view of 100 pixels at top 0, row 9 ends at 130, so the list scrolls to 30.
        if (index * itemHeight_ < top) {
            JsListScrollTo(Element(), index * itemHeight_);
        } else if ((index + 1) * itemHeight_ > top + height) {
            JsListScrollTo(Element(), (index + 1) * itemHeight_ - height);
        }
        // Needed even when nothing scrolled, to move the selected mark between rows.
        Render();
    }

    void Render() {
        const int element = Element();
        // The height is set before the scroll position is read, since the browser pulls the
        // position back when the content gets shorter.
        JsListSize(element, announced_, itemHeight_);
        const int top = JsListScrollTop(element);
        // The client height is 0 while the form is hidden; the bounds then say how many rows to
        // fill.
        const int height = std::max(JsListClientHeight(element), Bounds().Height());
        const int first = std::min(top / itemHeight_, announced_);
        // The added row covers one cut off at the bottom: top 20 and height 100 at 13 pixels give
        // first 1 and last 10, and row 9 spans 117 to 130. Both ends are held to the count, so
        // last is never below first.
        const int last = std::min(announced_, (top + height) / itemHeight_ + 1);
        JsListRows(element, last - first);
        const TStrings& items = *list_.Items();
        for (int i = first; i < last; ++i) {
            const std::string_view text = items.View(i);
            JsListRow(element, i - first, i, announced_, itemHeight_, text.data(),
                      static_cast<int>(text.size()), i == selected_ ? 1 : 0);
        }
        // The active row is named by its slot, not its index: with element 12, first 5 and item 7
        // selected, the id is quorvel-12-row-2. Out of sight the selected item has no element to
        // name, so the attribute goes.
        if (selected_ >= first && selected_ < last) {
            dom::SetAttribute(element, "aria-activedescendant",
                              "quorvel-" + std::to_string(element) + "-row-" +
                                  std::to_string(selected_ - first));
        } else {
            dom::RemoveAttribute(element, "aria-activedescendant");
        }
    }

    TListBox& list_;
    int announced_ = 0;
    int itemHeight_ = 13;
    // -1 while nothing is selected.
    int selected_ = -1;
};

} // namespace

// Does nothing before a form is shown or after the shown one is gone.
void MoveFocus(bool forward) {
    if (shownForm != nullptr) {
        shownForm->MoveFocus(forward);
    }
}

TRect DesignedClient(const TForm& form) {
    // The cast is to a reference, so a peer of another kind would throw std::bad_cast.
    return dynamic_cast<const FormPeer&>(form.Peer()).Designed();
}

void InstallStyle() {
    JsInstallStyle();
}

} // namespace ui::web

namespace ui::backend {

std::unique_ptr<FormPeer> MakeFormPeer(TForm& form) {
    // The stylesheet goes in before the form's element is made; this runs for each form.
    web::InstallStyle();
    return std::make_unique<web::FormPeer>(form);
}

std::unique_ptr<ControlPeer> MakePanelPeer(TPanel& panel) {
    return std::make_unique<web::PanelPeer>(panel);
}

std::unique_ptr<ButtonPeer> MakeButtonPeer(TButton& button) {
    return std::make_unique<web::ButtonPeer>(button);
}

std::unique_ptr<EditPeer> MakeEditPeer(TEdit& edit) {
    return std::make_unique<web::EditPeer>(edit);
}

std::unique_ptr<ListBoxPeer> MakeListBoxPeer(TListBox& list) {
    return std::make_unique<web::ListBoxPeer>(list);
}

} // namespace ui::backend
