/*
 * Builds a form's controls from its layout. TForm::LoadLayout fetches the text for the form's
 * class, has it parsed into a tree of blocks and hands the tree to Builder. Builder looks each
 * block's class up in one table, which gives the function that makes the control, the properties
 * and events it takes and any check between them. Value turns the tokens of a setting into
 * numbers, words or texts and raises a layout error with the line when they do not fit. The order
 * matters: controls are made and set while docking is paused, then docked from the form inwards,
 * and the event handlers are connected last.
 */
#include "LayoutBuilder.h"

#include "BasicControls.h"
#include "Form.h"
#include "Image.h"
#include "LayoutSyntax.h"
#include "Panel.h"
#include "Peers.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ui {

namespace {

using layout::Block;
using layout::Kind;
using layout::LayoutError;
using layout::Setting;
using layout::Token;

// The one source that SetLayoutSource swaps and LayoutText reads. Being a static inside the
// function, it exists from the first call on, even if that call comes from another file's static
// initialiser. It starts empty, which LayoutText takes to mean the resource.
TLayoutSource& CurrentSource() {
    static TLayoutSource source;
    return source;
}

// For class TMain the resource asked for is "TMain.layout". The error carries no line, as there is
// no text to point into.
String ResourceLayout(const String& className) {
    String text;
    if (!backend::ResourceText(className + ".layout", text)) {
        throw ELayoutError("No layout resource for " + className);
    }
    return text;
}

// ---- Applying the blocks to controls ----

// The numbers a property takes, both ends included.
struct Range {
    int low;
    int high;
};

// Places and sizes a window system can show, small enough that a surface of the largest size can
// be allocated (16384 × 16384 pixels is 1 GiB) and that no sum of them overflows.
constexpr Range kPlaceRange{-16384, 16384};
// A width or height of 0 is accepted and a negative one is an error.
constexpr Range kSizeRange{0, 16384};
constexpr Range kTabOrderRange{0, 32767};
constexpr Range kItemHeightRange{1, 255};
constexpr Range kFontHeightRange{-256, 256};
constexpr Range kPixelsPerInchRange{1, 1200};
constexpr Range kTextHeightRange{1, 256};
// A scroll bar's ends, far enough from the limits of int that Max - Min + 1 fits.
constexpr Range kScrollRange{-1000000000, 1000000000};
// Steps start at 1, so small-change and large-change of 0 are refused.
constexpr Range kStepRange{1, 32767};

// Gives the range as error messages show it, such as "0..16384" for a size.
String RangeText(Range range) {
    return IntToStr(range.low) + ".." + IntToStr(range.high);
}

// One setting's values, read as what the property takes.
class Value {
public:
    // Keeps references only: the setting, the owner text and the error must outlive the Value.
    Value(const Setting& setting, const String& owner, const LayoutError& error)
        : setting_(setting), owner_(owner), error_(error) {}

    const String& Name() const { return setting_.name; }

    // The setting's whole numbers, one for each part, each inside the range of its part.
    std::vector<int> Ints(std::initializer_list<std::pair<const char*, Range>> parts) const {
        // Worded once for both failures below: four parts give "4 whole numbers".
        const String wanted = parts.size() == 1
                                  ? "a whole number"
                                  : IntToStr(static_cast<int>(parts.size())) + " whole numbers";
        // The count has to match before the loop, which moves through parts once per token and
        // would otherwise run past their end.
        if (setting_.values.size() != parts.size()) {
            Fail(wanted);
        }
        std::vector<int> numbers;
        auto part = parts.begin();
        for (const Token& token : setting_.values) {
            if (token.kind != Kind::Number) {
                Fail(wanted);
            }
            const auto& [partName, range] = *part++;
            // The number is compared before it is cast to int, so the cast below only meets
            // numbers inside the range.
            if (token.number < range.low || token.number > range.high) {
                // A part with a name is added to the property's name. A width of 20000 on panel
                // Side gives "TPanel Side: bounds width 20000 is outside 0..16384"; a property
                // with a single unnamed part shows just its own name.
                const String what = partName[0] != '\0' ? Name() + " " + partName : Name();
                error_.Raise(setting_.line, owner_ + ": " + what + " " +
                                                std::to_string(token.number) + " is outside " +
                                                RangeText(range));
            }
            numbers.push_back(static_cast<int>(token.number));
        }
        return numbers;
    }

    // The empty part name keeps the message to the property's own name. Taking front() is sound
    // because Ints returns one number here or throws.
    int Int(Range range) const { return Ints({{"", range}}).front(); }

    String Text() const { return Single(Kind::Text, "a quoted text"); }
    String Word() const { return Single(Kind::Word, "a name"); }

    // Compares the single word with each name, case included, and returns the value beside the
    // first match. The names are joined first because both failures list them: "yes" for a flag
    // gives "takes one of true, false, not yes". No return follows the last Fail because it does
    // not return.
    template <class T> T Choice(std::initializer_list<std::pair<const char*, T>> choices) const {
        String names;
        for (const auto& [name, value] : choices) {
            names += names.empty() ? name : String(", ") + name;
        }
        const String word = Single(Kind::Word, "one of " + names);
        for (const auto& [name, value] : choices) {
            if (word == name) {
                return value;
            }
        }
        Fail("one of " + names + ", not " + word);
    }

    bool Flag() const { return Choice<bool>({{"true", true}, {"false", false}}); }

    TColor Colour() const {
        return Choice<TColor>({{"clBlack", clBlack},
                               {"clWhite", clWhite},
                               {"clSilver", clSilver},
                               {"clBtnFace", clBtnFace},
                               {"clWindow", clWindow},
                               {"clWindowText", clWindowText}});
    }

    TBevelCut Bevel() const {
        return Choice<TBevelCut>({{"none", bvNone}, {"lowered", bvLowered}, {"raised", bvRaised}});
    }

    // Both this and Raise are marked as not returning, which lets the readers above end in a
    // failure without a return value.
    [[noreturn]] void Fail(const String& wanted) const {
        error_.Raise(setting_.line, owner_ + ": " + setting_.name + " takes " + wanted);
    }
    [[noreturn]] void Raise(const String& message) const { error_.Raise(setting_.line, message); }

private:
    // Takes exactly one token of the wanted kind. A quoted "true" is therefore refused where the
    // word true is asked for, and a setting with no value or two values is refused as well.
    String Single(Kind kind, const String& wanted) const {
        if (setting_.values.size() != 1 || setting_.values.front().kind != kind) {
            Fail(wanted);
        }
        return setting_.values.front().text;
    }

    const Setting& setting_;
    const String& owner_;
    const LayoutError& error_;
};

// The settings of one block by name, for the checks that tie properties together; each is read
// as its property reads it, and stands for its default when the block leaves it out.
class GivenSettings {
public:
    // Indexes the settings by name, keeping pointers into the block, which must stay alive and
    // unchanged meanwhile. Events are indexed too, so an event given twice is refused like a
    // property; the error names the line of the second one.
    GivenSettings(const Block& block, const String& owner, const LayoutError& error)
        : owner_(owner), error_(error) {
        for (const Setting& setting : block.settings) {
            if (!settings_.emplace(setting.name, &setting).second) {
                error.Raise(setting.line, owner + ": " + setting.name + " is given twice");
            }
        }
    }

    // A given setting must be a whole number inside range or this throws. The fallback is returned
    // as it stands, without being compared with range.
    int Int(const String& name, Range range, int fallback) const {
        const auto found = settings_.find(name);
        return found == settings_.end() ? fallback
                                        : Value(*found->second, owner_, error_).Int(range);
    }

private:
    std::map<String, const Setting*> settings_;
    const String& owner_;
    const LayoutError& error_;
};

// ---- The control classes a layout can name ----

// Reads a setting's values, checks them and applies them to the control. The control is of the
// class whose table lists the property.
using Apply = void (*)(TComponent& component, const Value& value);

struct Property {
    const char* name;
    Apply apply;
};

// Where a control keeps the handler of one of its events.
using NotifySlot = TNotifyEvent& (*)(TComponent& component);
using MouseSlot = TMouseEvent& (*)(TComponent& component);

// The alternative held by slot also fixes the handler's type: ConnectEvent asks for a TNotifyEvent
// or a TMouseEvent according to it.
struct Event {
    const char* name;
    std::variant<NotifySlot, MouseSlot> slot;
};

// Checks between the properties of one block, before any of them is applied.
using Check = void (*)(const GivenSettings& given);

// One row of the table that drives the builder. A new control class needs a row here and no change
// in Builder, as long as its events are of the two kinds of slot.
struct ControlClass {
    const char* name;
    // Makes a control owned by owner; null for the form, which its own class makes.
    TControl* (*make)(TComponent* owner);
    // May be true only for classes derived from TWinControl, because BuildChildren casts the
    // control to that type on the strength of this flag.
    bool holdsControls;
    std::vector<Property> properties;
    std::vector<Event> events;
    Check check = nullptr;
};

// The cast is unchecked. It holds because a property or event is reached only through the row of
// the class the component was made from, so T must be that class or one of its bases.
template <class T> T& As(TComponent& component) {
    return static_cast<T&>(component);
}

// Gives each class a plain function of the same type, whose address fits the make field.
template <class T> TControl* Make(TComponent* owner) {
    return new T(owner);
}

// The plain properties: one number in a range, or one text, handed to a setter.
template <class T, auto set, Range range> void ApplyInt(TComponent& component, const Value& value) {
    (As<T>(component).*set)(value.Int(range));
}

// The setter is a template argument, not a captured value, so each use is a plain function that
// fits Apply.
template <class T, auto set> void ApplyText(TComponent& component, const Value& value) {
    (As<T>(component).*set)(value.Text());
}

// All four numbers are read and checked before SetBounds runs, so one bad number leaves the
// control's bounds as they were.
void ApplyBounds(TComponent& component, const Value& value) {
    const std::vector<int> bounds = value.Ints({{"left", kPlaceRange},
                                                {"top", kPlaceRange},
                                                {"width", kSizeRange},
                                                {"height", kSizeRange}});
    As<TControl>(component).SetBounds(bounds[0], bounds[1], bounds[2], bounds[3]);
}

// What every control takes, then what every control that can have the focus takes.
std::vector<Property> ControlProperties(std::vector<Property> own) {
    // The common properties go behind the class's own. FindByName returns the first match, so a
    // class that lists one of these names itself would have its own version used.
    own.push_back({"bounds", &ApplyBounds});
    own.push_back({"accessible-name", &ApplyText<TControl, &TControl::SetAccessibleName>});
    own.push_back(
        {"accessible-description", &ApplyText<TControl, &TControl::SetAccessibleDescription>});
    own.push_back({"align", [](TComponent& c, const Value& v) {
                       As<TControl>(c).SetAlign(v.Choice<TAlign>({{"none", alNone},
                                                                  {"top", alTop},
                                                                  {"bottom", alBottom},
                                                                  {"left", alLeft},
                                                                  {"right", alRight},
                                                                  {"client", alClient}}));
                   }});
    return own;
}

// Adds the focus properties and then, through ControlProperties, the common ones. TImage goes to
// ControlProperties directly, so tab-order on an image is an unknown property.
std::vector<Property> WinControlProperties(std::vector<Property> own) {
    own.push_back({"tab-order", &ApplyInt<TWinControl, &TWinControl::SetTabOrder, kTabOrderRange>});
    // The text is read and dropped. Reading it still refuses a value that is not one quoted text.
    own.push_back({"ime-name", [](TComponent&, const Value& v) {
                       // The input method to switch to on focus: the window system chooses it
                       // here.
                       v.Text();
                   }});
    return ControlProperties(std::move(own));
}

// Changes one field on a copy of the form's present font and sets the whole font again, so
// font-name, font-height and font-color in one block add up. A bad value throws inside change,
// before SetFont.
void SetFontOf(TComponent& component, void (*change)(TFont& font, const Value& value),
               const Value& value) {
    TForm& form = As<TForm>(component);
    TFont font = form.Font();
    change(font, value);
    form.SetFont(font);
}

// A block may give these settings in any order, so their ties are checked over the whole block
// before a setter runs. The fallbacks 0, 100, 0 and 0 stand for settings left out.
void CheckScrollBar(const GivenSettings& given) {
    const int min = given.Int("min", kScrollRange, 0);
    const int max = given.Int("max", kScrollRange, 100);
    if (min > max) {
        // Reading max again with min as its lower end lets the range test word the error: min 50
        // with max 20 gives "max 20 is outside 50..1000000000", at the line of max.
        given.Int("max", Range{min, kScrollRange.high}, max);
    }
    // Both ends count, so a bar from 0 to 100 has 101 places and takes a page of up to 101. At the
    // widest, -1000000000 to 1000000000, the sum is 2000000001, which still fits an int.
    const int pageSize = given.Int("page-size", Range{0, max - min + 1}, 0);
    // The page has to end by max: from 0 to 100 with a page of 10, the last position is 100 - 10 +
    // 1 = 91. Without a page the position may go up to max itself.
    given.Int("position", Range{min, pageSize > 0 ? max - pageSize + 1 : max}, 0);
}

// The form stands first; the outermost block is read by it.
const std::vector<ControlClass>& Classes() {
    // Built on the first call and unchanged afterwards, so pointers to its rows, properties and
    // events stay valid until the program ends.
    static const std::vector<ControlClass> classes = {
        {"TForm",
         nullptr,
         true,
         {
             {"bounds", &ApplyBounds},
             {"caption", &ApplyText<TForm, &TForm::SetCaption>},
             {"color", [](TComponent& c, const Value& v) { As<TForm>(c).SetColor(v.Colour()); }},
             {"font-name",
              [](TComponent& c, const Value& v) {
                  // The inner lambda captures nothing, which lets it convert to the function
                  // pointer SetFontOf takes; the value reaches it as an argument.
                  SetFontOf(
                      c, [](TFont& f, const Value& value) { f.Name = value.Text(); }, v);
              }},
             {"font-height",
              [](TComponent& c, const Value& v) {
                  SetFontOf(
                      c,
                      [](TFont& f, const Value& value) { f.Height = value.Int(kFontHeightRange); },
                      v);
              }},
             {"font-color",
              [](TComponent& c, const Value& v) {
                  SetFontOf(
                      c, [](TFont& f, const Value& value) { f.Color = value.Colour(); }, v);
              }},
             // Text is Unicode throughout; the default set is the only one there is.
             {"font-charset",
              [](TComponent&, const Value& v) {
                  // Only the word default passes. The result is not needed; the call is there to
                  // refuse anything else.
                  v.Choice<bool>({{"default", true}});
              }},
             // The sizes the layout was made at. Sizes are kept as they stand: the window system
             // scales whole windows for dense screens.
             {"pixels-per-inch", [](TComponent&, const Value& v) { v.Int(kPixelsPerInchRange); }},
             {"text-height", [](TComponent&, const Value& v) { v.Int(kTextHeightRange); }},
         },
         {{"on-create",
           NotifySlot([](TComponent& c) -> TNotifyEvent& { return As<TForm>(c).OnCreate; })}}},
        {"TPanel",
         &Make<TPanel>,
         true,
         WinControlProperties({
             {"caption", &ApplyText<TPanel, &TPanel::SetCaption>},
             {"color", [](TComponent& c, const Value& v) { As<TPanel>(c).SetColor(v.Colour()); }},
             {"bevel-outer",
              [](TComponent& c, const Value& v) { As<TPanel>(c).SetBevelOuter(v.Bevel()); }},
         }),
         {}},
        {"TScrollBar",
         &Make<TScrollBar>,
         false,
         WinControlProperties({
             {"kind",
              [](TComponent& c, const Value& v) {
                  // The type is spelled out because it cannot be deduced from nested braces.
                  As<TScrollBar>(c).SetKind(v.Choice<TScrollBarKind>(
                      {{"horizontal", sbHorizontal}, {"vertical", sbVertical}}));
              }},
             {"min", &ApplyInt<TScrollBar, &TScrollBar::SetMin, kScrollRange>},
             {"max", &ApplyInt<TScrollBar, &TScrollBar::SetMax, kScrollRange>},
             {"position", &ApplyInt<TScrollBar, &TScrollBar::SetPosition, kScrollRange>},
             {"small-change", &ApplyInt<TScrollBar, &TScrollBar::SetSmallChange, kStepRange>},
             {"large-change", &ApplyInt<TScrollBar, &TScrollBar::SetLargeChange, kStepRange>},
             {"page-size", &ApplyInt<TScrollBar, &TScrollBar::SetPageSize, kScrollRange>},
         }),
         {{"on-change",
           NotifySlot([](TComponent& c) -> TNotifyEvent& { return As<TScrollBar>(c).OnChange; })}},
         &CheckScrollBar},
        {"TListBox",
         &Make<TListBox>,
         false,
         WinControlProperties({
             {"item-height", &ApplyInt<TListBox, &TListBox::SetItemHeight, kItemHeightRange>},
         }),
         {}},
        {"TButton",
         &Make<TButton>,
         false,
         WinControlProperties({
             {"caption", &ApplyText<TButton, &TButton::SetCaption>},
         }),
         {{"on-click",
           NotifySlot([](TComponent& c) -> TNotifyEvent& { return As<TButton>(c).OnClick; })}}},
        {"TEdit",
         &Make<TEdit>,
         false,
         WinControlProperties({
             {"text", &ApplyText<TEdit, &TEdit::SetText>},
         }),
         {}},
        {"TImage",
         &Make<TImage>,
         false,
         ControlProperties({
             {"stretch", [](TComponent& c, const Value& v) { As<TImage>(c).SetStretch(v.Flag()); }},
             {"center", [](TComponent& c, const Value& v) { As<TImage>(c).SetCenter(v.Flag()); }},
         }),
         {{"on-mouse-up",
           MouseSlot([](TComponent& c) -> TMouseEvent& { return As<TImage>(c).OnMouseUp; })}}},
    };
    return classes;
}

// The root block's class name is that of the program's own form class and is compared with the
// bindings, so its row is taken by place and not by name.
const ControlClass& FormClass() {
    return Classes().front();
}

// Rows without a make function are passed over, so a TForm nested in a layout is reported as an
// unknown class, like any name not in the table.
const ControlClass* FindClass(std::string_view name) {
    for (const ControlClass& controlClass : Classes()) {
        if (controlClass.make != nullptr && name == controlClass.name) {
            return &controlClass;
        }
    }
    return nullptr;
}

// Serves properties and events alike, as both have a name. Null means no match, which
// ApplySettings uses to go from events to properties and then to the error.
template <class Item> const Item* FindByName(const std::vector<Item>& items, const String& name) {
    for (const Item& item : items) {
        if (name == item.name) {
            return &item;
        }
    }
    return nullptr;
}

// Docks every container's children, outer containers first.
void AlignTree(TWinControl& container) {
    // Docking may resize the children, and a child container docks its own children by its new
    // size, so the container has to come before them.
    container.AlignControls();
    for (int i = 0; i < container.ControlCount(); ++i) {
        // Controls that are not a TWinControl, such as images, have no children to dock and are
        // skipped.
        if (auto* child = dynamic_cast<TWinControl*>(container.Controls(i))) {
            AlignTree(*child);
        }
    }
}

// Serves a single Build: bound_ and events_ fill up during it and are not cleared. The form, the
// bindings and the error are held by reference.
class Builder {
public:
    Builder(TForm& form, const TFormBindings& bindings, const LayoutError& error)
        : form_(form), bindings_(bindings), error_(error) {}

    // An error throws at once, which stops the build before docking and before any handler is
    // connected.
    void Build(const Block& root) {
        if (root.className != bindings_.ClassName()) {
            error_.Raise(root.line, "the layout is one of class " + root.className + ", not " +
                                        bindings_.ClassName());
        }
        {
            // The braces end the pause before AlignTree. Until then bounds and align arrive one
            // setting at a time, and docking by a half-set layout would move controls off the
            // places the layout gives them.
            const DockingPause pause;
            // Has to come before the children, whose names are compared with the form's.
            form_.SetName(root.name);
            ApplySettings(form_, FormClass(), root);
            BuildChildren(form_, root);
            for (const auto& [name, binder] : bindings_.Fields()) {
                // Every field in the bindings needs a control, or the form's code would meet a
                // field that was not filled. The error has no line because no block stands for the
                // missing control.
                if (!bound_.contains(name)) {
                    error_.Raise(bindings_.ClassName() + " field " + name +
                                 " has no component in the layout");
                }
            }
        }
        // Every place is as the layout gives it: dock by them.
        AlignTree(form_);
        // Handlers last, so that nothing the settings changed raised an event on a half-built form.
        for (const auto& connect : events_) {
            connect();
        }
    }

private:
    // Works depth first: a control is made, named, placed in its parent, bound and set before its
    // own children are made.
    void BuildChildren(TWinControl& parent, const Block& block) {
        for (const Block& child : block.children) {
            const ControlClass* controlClass = FindClass(child.className);
            if (controlClass == nullptr) {
                error_.Raise(child.line, "unknown class " + child.className + " of " + child.name);
            }
            // Names must differ over the whole form, whatever the nesting, because every control
            // has the form as its owner and is looked up there.
            if (form_.FindComponent(child.name) != nullptr || child.name == form_.Name()) {
                error_.Raise(child.line, "a second component named " + child.name);
            }
            // The form owns the control even when it is nested; the container it sits in becomes
            // only its parent.
            TControl* control = controlClass->make(&form_);
            control->SetName(child.name);
            control->SetParent(&parent);
            Bind(*control, child);
            ApplySettings(*control, *controlClass, child);
            if (!child.children.empty()) {
                // Looked at only when there are child blocks; the error points at the first of
                // them.
                if (!controlClass->holdsControls) {
                    error_.Raise(child.children.front().line,
                                 child.className + " " + child.name + " cannot hold controls");
                }
                // Rests on holdsControls, which was tested just above.
                BuildChildren(static_cast<TWinControl&>(*control), child);
            }
        }
    }

    void ApplySettings(TComponent& component, const ControlClass& controlClass,
                       const Block& block) {
        // Names the block in messages, such as "TButton Ok". It must outlive given and the values
        // below, which refer to it.
        const String owner = block.className + " " + block.name;
        // Needed even for a class without a check, since constructing it is what refuses a setting
        // given twice.
        const GivenSettings given(block, owner, error_);
        if (controlClass.check != nullptr) {
            controlClass.check(given);
        }
        // Properties are applied in the order the block gives them, once the checks over the whole
        // block have passed.
        for (const Setting& setting : block.settings) {
            const Value value(setting, owner, error_);
            if (const Event* event = FindByName(controlClass.events, setting.name)) {
                ConnectEvent(component, *event, value);
            } else if (const Property* property =
                           FindByName(controlClass.properties, setting.name)) {
                property->apply(component, value);
            } else {
                value.Raise("unknown property " + setting.name + " of " + owner);
            }
        }
    }

    // Hands the control to the form's field of the same name. The layout and the bindings must
    // agree both ways: a control without a field fails here, a field without a control fails at
    // the end of Build.
    void Bind(TControl& control, const Block& block) {
        const auto field = bindings_.Fields().find(block.name);
        if (field == bindings_.Fields().end()) {
            error_.Raise(block.line, "unknown component " + block.name + ": " +
                                         bindings_.ClassName() + " has no field of that name");
        }
        // The binder answers false when the field cannot take a control of this class.
        if (!field->second(&control)) {
            error_.Raise(block.line, "component " + block.name + " is a " + block.className +
                                         ", which field " + block.name + " of " +
                                         bindings_.ClassName() + " cannot hold");
        }
        bound_.insert(block.name);
    }

    // Finds the form's method by the name in the setting and returns a copy of its handler,
    // provided it is of the type the event calls.
    template <class Handler> Handler HandlerOf(const Value& value) const {
        const String name = value.Word();
        const auto method = bindings_.Methods().find(name);
        if (method == bindings_.Methods().end()) {
            value.Raise("unknown handler " + name + ": " + bindings_.ClassName() +
                        " has no method of that name");
        }
        // Null when the method has the other signature, for instance a TNotifyEvent method named
        // for on-mouse-up.
        const Handler* handler = std::get_if<Handler>(&method->second);
        if (handler == nullptr) {
            value.Raise("handler " + name + " does not take the arguments of " + value.Name());
        }
        return *handler;
    }

    // The handler is looked up now and connected once the form is built.
    void ConnectEvent(TComponent& component, const Event& event, const Value& value) {
        if (const NotifySlot* slot = std::get_if<NotifySlot>(&event.slot)) {
            Connect((*slot)(component), HandlerOf<TNotifyEvent>(value));
        } else {
            // The variant has two alternatives and the first was ruled out, so this pointer is not
            // null.
            Connect((*std::get_if<MouseSlot>(&event.slot))(component),
                    HandlerOf<TMouseEvent>(value));
        }
    }

    // Stores the assignment instead of making it. The closure refers to the handler member inside
    // the control, so the control must live until Build runs the list.
    template <class Handler> void Connect(Handler& slot, Handler handler) {
        events_.push_back([&slot, handler = std::move(handler)] { slot = handler; });
    }

    TForm& form_;
    const TFormBindings& bindings_;
    const LayoutError& error_;
    // Names of the controls that reached their fields, compared with the bindings once the tree is
    // built.
    std::set<String> bound_;
    std::vector<std::function<void()>> events_;
};

} // namespace

// Returns the old source so that a caller can put it back afterwards.
TLayoutSource SetLayoutSource(TLayoutSource source) {
    return std::exchange(CurrentSource(), std::move(source));
}

String LayoutText(const String& className) {
    // A copy is called, so a source that calls SetLayoutSource itself does not destroy the
    // function that is running.
    const TLayoutSource source = CurrentSource();
    return source ? source(className) : ResourceLayout(className);
}

void TForm::LoadLayout(const TFormBindings& bindings) {
    const LayoutError error(bindings.ClassName());
    // The whole text is parsed before Builder touches the form, so a syntax error leaves the form
    // as it was.
    const Block root = layout::Parse(LayoutText(bindings.ClassName()), error);
    Builder(*this, bindings, error).Build(root);
    // Reached only when the build succeeded, with the handlers already connected.
    LayoutBuilt();
}

} // namespace ui
