/*
 * Reads a form's layout text and builds the form from it. Lexer cuts the text into tokens, Parser
 * turns them into a tree of blocks with one token of lookahead, and Builder makes a control for
 * each nested block. Each setting is offered first to the events and then to functions that go
 * from the control's own class to the settings common to all controls; a setting that none of them
 * takes is an error. ReadLayout runs these steps on text its caller passes in, which LayoutText
 * can supply. Docking comes after all settings, and handlers are connected last.
 */
#include "LayoutReader.h"

#include "BasicControls.h"
#include "Display.h"
#include "Widgets_p.h"
#include "Window.h"

#include <QFile>

#include <initializer_list>
#include <limits>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {

namespace {

// Empty until SetLayoutSource fills it, and an empty source sends LayoutText to the resource. The
// static is made on the first call.
TLayoutSource& CurrentSource() {
    static TLayoutSource source;
    return source;
}

// Opens the Qt resource ":/TMain.layout" for class TMain and returns its bytes unchanged.
String ResourceLayout(const String& className) {
    QFile file(QString::fromStdString(":/" + className + ".layout"));
    if (!file.open(QIODevice::ReadOnly)) {
        throw ELayoutError("No layout resource for " + className);
    }
    return file.readAll().toStdString();
}

// ---- Reading the text into blocks ----

enum class Kind { Word, Number, Text, Open, Close, Colon, Semicolon, End };

// A default token is the end of the text, which is what Lexer::Next returns when nothing is left.
// The number is wider than int so that ten digits fit; Value::Ints narrows it.
struct Token {
    Kind kind = Kind::End;
    String text; // the word or the text
    long long number = 0;
    int line = 0;
};

// The values may be empty, since the parser takes "name: ;". How many are needed, and of which
// kind, is settled when a Value reads them.
struct Setting {
    String name;
    std::vector<Token> values;
    int line = 0;
};

// Settings and nested blocks go to separate lists, each in the order of the text. A setting
// written after a nested block is therefore still applied before that block's control is made.
struct Block {
    String className;
    String name;
    int line = 0;
    std::vector<Setting> settings;
    std::vector<Block> children;
};

class LayoutError {
public:
    explicit LayoutError(const String& className) : prefix_("Layout of " + className) {}

    [[noreturn]] void Raise(int line, const String& message) const {
        throw ELayoutError(prefix_ + ", line " + IntToStr(line) + ": " + message);
    }
    // For errors that belong to no line, such as a field with no component.
    [[noreturn]] void Raise(const String& message) const {
        throw ELayoutError(prefix_ + ": " + message);
    }

private:
    String prefix_;
};

// Works on a view, so the text must stay alive while tokens are read. Tokens own their words and
// texts and may outlive it.
class Lexer {
public:
    Lexer(std::string_view text, const LayoutError& error) : text_(text), error_(error) {}

    Token Next() {
        SkipBlanks();
        Token token;
        // Taken after the blanks are skipped, so it is the line the token itself starts on.
        token.line = line_;
        if (pos_ >= text_.size()) {
            // At the end of the text each further call comes here again and gives another End
            // token.
            return token;
        }
        const char c = text_[pos_];
        switch (c) {
        case '{':
            return Punctuation(token, Kind::Open);
        case '}':
            return Punctuation(token, Kind::Close);
        case ':':
            return Punctuation(token, Kind::Colon);
        case ';':
            return Punctuation(token, Kind::Semicolon);
        case '"':
            return QuotedText(token);
        default:
            break;
        }
        // A '-' starts a number here but may stand inside a word, so "-5" is a number and
        // "tab-order" is one word.
        if (c == '-' || IsDigit(c)) {
            return Number(token);
        }
        if (IsWordStart(c)) {
            const std::size_t begin = pos_;
            while (pos_ < text_.size() && IsWordPart(text_[pos_])) {
                ++pos_;
            }
            token.kind = Kind::Word;
            token.text = String(text_.substr(begin, pos_ - begin));
            return token;
        }
        error_.Raise(line_, "unexpected character '" + String(1, c) + "'");
    }

private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static bool IsWordStart(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    }
    // Wider than the start of a word by digits and '-', which the setting names need.
    static bool IsWordPart(char c) { return IsWordStart(c) || IsDigit(c) || c == '-'; }

    void SkipBlanks() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                // The only place that counts lines. It suffices because no token can contain a
                // line break: a quoted text must close on its own line.
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (c == '#') {
                // A comment stops in front of the line break, leaving it for the outer loop to
                // count.
                while (pos_ < text_.size() && text_[pos_] != '\n') {
                    ++pos_;
                }
            } else {
                return;
            }
        }
    }

    Token Punctuation(Token& token, Kind kind) {
        ++pos_;
        token.kind = kind;
        return token;
    }

    // Copies the bytes between the quotes. A backslash may stand only before a quote or another
    // backslash, so "a\"b" gives a"b. UTF-8 letters pass through whole, as none of their bytes
    // equals either sign.
    Token QuotedText(Token& token) {
        ++pos_;
        token.kind = Kind::Text;
        while (true) {
            // A line break ends the search, so a forgotten quote is reported at its own line
            // instead of swallowing the lines after it.
            if (pos_ >= text_.size() || text_[pos_] == '\n') {
                error_.Raise(token.line, "text not closed by '\"'");
            }
            char c = text_[pos_++];
            if (c == '"') {
                return token;
            }
            if (c == '\\') {
                // The end of the text is tested first, as a backslash may be the last character.
                if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\\')) {
                    error_.Raise(line_, "only \\\" and \\\\ may follow \\ in a text");
                }
                // The escaped character goes straight to the text and skips the test for the
                // closing quote.
                c = text_[pos_++];
            }
            token.text += c;
        }
    }

    // Reads an optional '-' and one to ten digits. Whether the number fits an int is decided later
    // by Value::Ints.
    Token Number(Token& token) {
        const std::size_t begin = pos_;
        bool negative = false;
        if (text_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        long long magnitude = 0;
        std::size_t digits = 0;
        while (pos_ < text_.size() && IsDigit(text_[pos_])) {
            magnitude = magnitude * 10 + (text_[pos_] - '0');
            ++pos_;
            // Stops at the eleventh digit, well before a long long could overflow. Leading zeros
            // count as digits too.
            if (++digits > 10) {
                break;
            }
        }
        // Refuses a lone '-', more than ten digits, and a number that runs into a word, such as
        // "12px". The loop then moves to the end of the run so that the message shows all of
        // "12px", not just its digits.
        if (digits == 0 || digits > 10 || (pos_ < text_.size() && IsWordPart(text_[pos_]))) {
            while (pos_ < text_.size() && IsWordPart(text_[pos_])) {
                ++pos_;
            }
            error_.Raise(line_, "not a number: " + String(text_.substr(begin, pos_ - begin)));
        }
        token.kind = Kind::Number;
        token.number = negative ? -magnitude : magnitude;
        return token;
    }

    std::string_view text_;
    const LayoutError& error_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

// Recursive descent over the tokens. Between steps current_ holds the next token not yet used,
// which is why the constructor reads one at once and may already throw.
class Parser {
public:
    Parser(std::string_view text, const LayoutError& error) : lexer_(text, error), error_(error) {
        Advance();
    }

    // A layout is exactly one outermost block; a second one after it is an error.
    Block Document() {
        Block root = ParseBlock();
        if (current_.kind != Kind::End) {
            error_.Raise(current_.line, "nothing may follow the outermost block");
        }
        return root;
    }

private:
    void Advance() { current_ = lexer_.Next(); }

    // Checks the present token, moves on and returns it. It is moved out before Advance overwrites
    // current_; an error in the following token is thrown from here as well.
    Token Expect(Kind kind, const String& what) {
        if (current_.kind != kind) {
            error_.Raise(current_.line, "expected " + what);
        }
        Token token = std::move(current_);
        Advance();
        return token;
    }

    // Used for the outermost block only. A nested block has its class word taken before it is
    // known to be a block, so it enters at ParseRest.
    Block ParseBlock() {
        Block block;
        block.line = current_.line;
        block.className = Expect(Kind::Word, "a class name").text;
        ParseRest(block);
        return block;
    }

    // The name, then the settings and nested blocks between braces.
    void ParseRest(Block& block) {
        block.name = Expect(Kind::Word, "a component name after " + block.className).text;
        Expect(Kind::Open, "'{'");
        while (current_.kind != Kind::Close) {
            // Tested apart from Expect so that a missing brace is reported at the line where the
            // block begins, not at the end of the text.
            if (current_.kind == Kind::End) {
                error_.Raise(block.line, "block of " + block.name + " not closed by '}'");
            }
            // The word alone does not tell what follows. A colon after it makes it a setting's
            // name; otherwise it was the class of a nested block.
            Token word = Expect(Kind::Word, "a setting or a block");
            if (current_.kind == Kind::Colon) {
                Advance();
                Setting setting{word.text, {}, word.line};
                // Takes any number of values: "bounds: 8 8 120 24;" gives four number tokens. Any
                // other token ends the list and must be the semicolon.
                while (current_.kind == Kind::Word || current_.kind == Kind::Number ||
                       current_.kind == Kind::Text) {
                    setting.values.push_back(std::move(current_));
                    Advance();
                }
                Expect(Kind::Semicolon, "';' after the values of " + setting.name);
                block.settings.push_back(std::move(setting));
            } else {
                // A nested block: the word was its class.
                Block child;
                child.line = word.line;
                child.className = std::move(word.text);
                // Reads the child up to and including its closing brace, so the loop goes on with
                // whatever follows it in the outer block.
                ParseRest(child);
                block.children.push_back(std::move(child));
            }
        }
        // Steps over the closing brace that ended the loop.
        Advance();
    }

    Lexer lexer_;
    const LayoutError& error_;
    Token current_;
};

// ---- Applying the blocks to controls ----

// One setting's values, read as what the setting needs.
class Value {
public:
    // Refers to the setting, the owner text and the error without copying them, so they must
    // outlive it.
    Value(const Setting& setting, const String& owner, const LayoutError& error)
        : setting_(setting), owner_(owner), error_(error) {}

    const String& Name() const { return setting_.name; }
    bool Is(std::string_view name) const { return setting_.name == name; }

    int Int() const { return Ints(1).front(); }

    // Returns exactly count numbers or throws, so callers may index the result up to count without
    // a test of their own.
    std::vector<int> Ints(std::size_t count) const {
        const String wanted =
            count == 1 ? "a whole number" : IntToStr(static_cast<int>(count)) + " whole numbers";
        if (setting_.values.size() != count) {
            Fail(wanted);
        }
        std::vector<int> numbers;
        for (const Token& token : setting_.values) {
            // The lexer lets ten digits through, so 3000000000 arrives here as a number and is
            // refused because it does not fit an int. The comparison comes before the cast.
            if (token.kind != Kind::Number || token.number < std::numeric_limits<int>::min() ||
                token.number > std::numeric_limits<int>::max()) {
                Fail(wanted);
            }
            numbers.push_back(static_cast<int>(token.number));
        }
        return numbers;
    }

    String Text() const { return Single(Kind::Text, "a quoted text"); }
    String Word() const { return Single(Kind::Word, "a name"); }

    // Looks for an exact match, case included. The list of names is built first because a missing
    // word and an unknown word both report it; an align of "middle" fails with all six names and
    // then "not middle".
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

    [[noreturn]] void Fail(const String& wanted) const {
        error_.Raise(setting_.line, owner_ + ": " + setting_.name + " takes " + wanted);
    }
    [[noreturn]] void Raise(const String& message) const { error_.Raise(setting_.line, message); }

private:
    // Refuses a missing value, a second value and a value of another kind, so a quoted text does
    // not pass for a word.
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

// Shared by bevel-outer and bevel-inner, which take the same three words.
TBevelCut BevelOf(const Value& value) {
    return value.Choice<TBevelCut>(
        {{"none", bvNone}, {"lowered", bvLowered}, {"raised", bvRaised}});
}

// The last stop for a control's setting. As in the other functions of this group, false means the
// name is not known here, while a bad value throws; the caller can then go on or report an unknown
// property.
bool ApplyControlSetting(TControl& control, const Value& value) {
    if (value.Is("bounds")) {
        const std::vector<int> bounds = value.Ints(4);
        control.SetBounds(bounds[0], bounds[1], bounds[2], bounds[3]);
    } else if (value.Is("align")) {
        control.SetAlign(value.Choice<TAlign>({{"none", alNone},
                                               {"top", alTop},
                                               {"bottom", alBottom},
                                               {"left", alLeft},
                                               {"right", alRight},
                                               {"client", alClient}}));
    } else if (value.Is("visible")) {
        control.SetVisible(value.Flag());
    } else {
        return false;
    }
    return true;
}

// Tries the focus settings and passes the rest on to ApplyControlSetting.
bool ApplyWinControlSetting(TWinControl& control, const Value& value) {
    if (value.Is("tab-order")) {
        control.SetTabOrder(value.Int());
    } else if (value.Is("tab-stop")) {
        control.SetTabStop(value.Flag());
    } else if (value.Is("ime-name")) {
        // The input method to switch to on focus: the window system chooses it here.
        value.Text();
    } else {
        return ApplyControlSetting(control, value);
    }
    return true;
}

// The form does not fall back on ApplyControlSetting, so align, visible and tab-order are unknown
// properties in the outermost block.
bool ApplyFormSetting(TForm& form, const Value& value) {
    // A copy of the present font. Each font setting changes one field and sets the whole font, so
    // the fields set by earlier settings are kept.
    TFont font = form.Font();
    if (value.Is("bounds")) {
        const std::vector<int> bounds = value.Ints(4);
        form.SetBounds(bounds[0], bounds[1], bounds[2], bounds[3]);
    } else if (value.Is("caption")) {
        form.SetCaption(value.Text());
    } else if (value.Is("color")) {
        form.SetColor(value.Colour());
    } else if (value.Is("font-name")) {
        font.Name = value.Text();
        form.SetFont(font);
    } else if (value.Is("font-height")) {
        font.Height = value.Int();
        form.SetFont(font);
    } else if (value.Is("font-color")) {
        font.Color = value.Colour();
        form.SetFont(font);
    } else if (value.Is("font-charset")) {
        // Text is Unicode throughout; the default set is the only one there is.
        value.Choice<bool>({{"default", true}});
    } else if (value.Is("pixels-per-inch") || value.Is("text-height")) {
        // The sizes the layout was made at. Sizes are kept as they stand: the window system
        // scales whole windows for dense screens.
        if (value.Int() <= 0) {
            // The number is only checked: 0 and below are refused, and any other has no effect on
            // the form.
            value.Fail("a number above 0");
        }
    } else {
        return false;
    }
    return true;
}

// Finds the control's class by casts, tries that class's own settings and then hands over to the
// common ones. A class added to FindClass needs a branch here too, or even its bounds would be
// reported as unknown.
bool ApplyClassSetting(TControl& control, const Value& value) {
    if (auto* panel = dynamic_cast<TPanel*>(&control)) {
        if (value.Is("caption")) {
            panel->SetCaption(value.Text());
        } else if (value.Is("color")) {
            panel->SetColor(value.Colour());
        } else if (value.Is("bevel-outer")) {
            panel->SetBevelOuter(BevelOf(value));
        } else if (value.Is("bevel-inner")) {
            panel->SetBevelInner(BevelOf(value));
        } else {
            return ApplyWinControlSetting(*panel, value);
        }
    } else if (auto* bar = dynamic_cast<TScrollBar*>(&control)) {
        if (value.Is("kind")) {
            bar->SetKind(value.Choice<TScrollBarKind>(
                {{"horizontal", sbHorizontal}, {"vertical", sbVertical}}));
        } else if (value.Is("min")) {
            // Each setter runs as its setting comes, so the bar receives min, max, position and
            // page-size in the order the block gives them.
            bar->SetMin(value.Int());
        } else if (value.Is("max")) {
            bar->SetMax(value.Int());
        } else if (value.Is("position")) {
            bar->SetPosition(value.Int());
        } else if (value.Is("small-change")) {
            bar->SetSmallChange(value.Int());
        } else if (value.Is("large-change")) {
            bar->SetLargeChange(value.Int());
        } else if (value.Is("page-size")) {
            bar->SetPageSize(value.Int());
        } else {
            return ApplyWinControlSetting(*bar, value);
        }
    } else if (auto* list = dynamic_cast<TListBox*>(&control)) {
        if (value.Is("item-height")) {
            list->SetItemHeight(value.Int());
        } else {
            return ApplyWinControlSetting(*list, value);
        }
    } else if (auto* button = dynamic_cast<TButton*>(&control)) {
        if (value.Is("caption")) {
            button->SetCaption(value.Text());
        } else {
            return ApplyWinControlSetting(*button, value);
        }
    } else if (auto* edit = dynamic_cast<TEdit*>(&control)) {
        if (value.Is("text")) {
            edit->SetText(value.Text());
        } else {
            return ApplyWinControlSetting(*edit, value);
        }
    } else if (auto* image = dynamic_cast<TImage*>(&control)) {
        if (value.Is("stretch")) {
            image->SetStretch(value.Flag());
        } else if (value.Is("center")) {
            image->SetCenter(value.Flag());
        } else {
            // An image is a plain TControl, so it skips the focus settings and does not take
            // tab-order or tab-stop.
            return ApplyControlSetting(*image, value);
        }
    } else {
        return false;
    }
    return true;
}

using Factory = TControl* (*)(TComponent* owner);

// One function per class, all of the type Factory, so that they can stand in the map below.
template <class T> TControl* Make(TComponent* owner) {
    return new T(owner);
}

// Returns null for a name not listed, which includes TForm, so a form cannot be nested. The keys
// are views of string literals, which last as long as the program.
Factory FindClass(std::string_view name) {
    static const std::map<std::string_view, Factory> classes = {
        {"TPanel", &Make<TPanel>},     {"TScrollBar", &Make<TScrollBar>},
        {"TListBox", &Make<TListBox>}, {"TButton", &Make<TButton>},
        {"TEdit", &Make<TEdit>},       {"TImage", &Make<TImage>},
    };
    const auto found = classes.find(name);
    return found == classes.end() ? nullptr : found->second;
}

// Docks every container's children, outer containers first.
void AlignTree(TWinControl& container) {
    // The container docks first because that may change the size of a child, and the child's own
    // children are docked by that size.
    container.AlignControls();
    for (int i = 0; i < container.ControlCount(); ++i) {
        if (auto* child = dynamic_cast<TWinControl*>(container.Controls(i))) {
            AlignTree(*child);
        }
    }
}

// Meant for one Build, since bound_ and events_ only grow. Errors throw out of whichever step
// finds them.
class Builder {
public:
    Builder(TForm& form, const TFormBindings& bindings, const LayoutError& error)
        : form_(form), bindings_(bindings), error_(error) {}

    void Build(const Block& root) {
        // The layout must name the very class the bindings belong to, or its names would be
        // matched with the wrong fields and methods.
        if (root.className != bindings_.ClassName()) {
            error_.Raise(root.line, "the layout is one of class " + root.className + ", not " +
                                        bindings_.ClassName());
        }
        {
            // Lasts until the end of this inner block, so docking resumes just in time for
            // AlignTree.
            const DockingPause pause;
            // Set first because BuildChildren refuses a child that has the form's name.
            form_.SetName(root.name);
            const String owner = root.className + " " + root.name;
            for (const Setting& setting : root.settings) {
                const Value value(setting, owner, error_);
                // Events are tried first and the properties only if the setting was no event of
                // the form. When both answer false, the name is unknown.
                if (!ApplyEvent(form_, value) && !ApplyFormSetting(form_, value)) {
                    UnknownSetting(value, owner);
                }
            }
            BuildChildren(form_, root);
            for (const auto& [name, binder] : bindings_.Fields()) {
                // Bind noted each name it filled, so a field missing from bound_ has no control.
                // There is no block to blame, hence an error without a line.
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
    // Makes the controls of one block in the order of the text, finishing each one, nested blocks
    // included, before the next.
    void BuildChildren(TWinControl& parent, const Block& block) {
        for (const Block& child : block.children) {
            const Factory make = FindClass(child.className);
            if (make == nullptr) {
                error_.Raise(child.line, "unknown class " + child.className + " of " + child.name);
            }
            // One set of names serves the whole form: controls in different panels may not share a
            // name either, since the form owns them all.
            if (form_.FindComponent(child.name) != nullptr || child.name == form_.Name()) {
                error_.Raise(child.line, "a second component named " + child.name);
            }
            TControl* control = make(&form_);
            control->SetName(child.name);
            control->SetParent(&parent);
            // Comes before the settings, so a control that does not fit its field is reported
            // ahead of errors in its settings.
            Bind(*control, child);
            const String owner = child.className + " " + child.name;
            for (const Setting& setting : child.settings) {
                const Value value(setting, owner, error_);
                if (!ApplyEvent(*control, value) && !ApplyClassSetting(*control, value)) {
                    UnknownSetting(value, owner);
                }
            }
            if (!child.children.empty()) {
                // The control's own type decides here: a TWinControl may hold others, while an
                // image, which is not one, is refused. The cast is tried only when there are
                // nested blocks.
                auto* container = dynamic_cast<TWinControl*>(control);
                if (container == nullptr) {
                    error_.Raise(child.children.front().line,
                                 child.className + " " + child.name + " cannot hold controls");
                }
                BuildChildren(*container, child);
            }
        }
    }

    // Passes the control to the form's field of that name. Both a name without a field and a field
    // that cannot hold this class are errors at the block's line.
    void Bind(TControl& control, const Block& block) {
        const auto field = bindings_.Fields().find(block.name);
        if (field == bindings_.Fields().end()) {
            error_.Raise(block.line, "unknown component " + block.name + ": " +
                                         bindings_.ClassName() + " has no field of that name");
        }
        if (!field->second(&control)) {
            error_.Raise(block.line, "component " + block.name + " is a " + block.className +
                                         ", which field " + block.name + " of " +
                                         bindings_.ClassName() + " cannot hold");
        }
        bound_.insert(block.name);
    }

    [[noreturn]] void UnknownSetting(const Value& value, const String& owner) const {
        value.Raise("unknown property " + value.Name() + " of " + owner);
    }

    // Event is the handler type the caller's event needs. The method is looked up while the
    // setting is read, so a wrong name is reported with its line.
    template <class Event> Event Handler(const Value& value) const {
        const String name = value.Word();
        const auto method = bindings_.Methods().find(name);
        if (method == bindings_.Methods().end()) {
            value.Raise("unknown handler " + name + ": " + bindings_.ClassName() +
                        " has no method of that name");
        }
        // Null when the form's method takes other arguments, as when a mouse handler is named for
        // on-click.
        const Event* handler = std::get_if<Event>(&method->second);
        if (handler == nullptr) {
            value.Raise("handler " + name + " does not take the arguments of " + value.Name());
        }
        return *handler;
    }

    // The event settings: the handler is looked up now and connected once the form is built.
    bool ApplyEvent(TComponent& component, const Value& value) {
        // The name and the component's class must both match. An on-click on a panel falls through
        // to false, is refused by the property functions as well and ends as an unknown property.
        if (value.Is("on-create")) {
            if (auto* form = dynamic_cast<TForm*>(&component)) {
                Connect(form->OnCreate, Handler<TNotifyEvent>(value));
                return true;
            }
        } else if (value.Is("on-click")) {
            if (auto* button = dynamic_cast<TButton*>(&component)) {
                Connect(button->OnClick, Handler<TNotifyEvent>(value));
                return true;
            }
        } else if (value.Is("on-change")) {
            if (auto* bar = dynamic_cast<TScrollBar*>(&component)) {
                Connect(bar->OnChange, Handler<TNotifyEvent>(value));
                return true;
            }
        } else if (value.Is("on-mouse-up")) {
            if (auto* image = dynamic_cast<TImage*>(&component)) {
                Connect(image->OnMouseUp, Handler<TMouseEvent>(value));
                return true;
            }
        }
        return false;
    }

    // Keeps the assignment for later. The closure refers to the event member inside the component,
    // which must still exist when Build runs the list; the handler itself is held by value.
    template <class Event> void Connect(Event& event, Event handler) {
        events_.push_back([&event, handler = std::move(handler)] { event = handler; });
    }

    TForm& form_;
    const TFormBindings& bindings_;
    const LayoutError& error_;
    std::set<String> bound_;
    // Filled in the order of the settings and run at the end of Build, after docking.
    std::vector<std::function<void()>> events_;
};

} // namespace

// Hands back the source that was in place, which a caller can pass in again to restore it.
TLayoutSource SetLayoutSource(TLayoutSource source) {
    return std::exchange(CurrentSource(), std::move(source));
}

String LayoutText(const String& className) {
    // Works on a copy, so the function being called stays alive even if it replaces the source.
    const TLayoutSource source = CurrentSource();
    return source ? source(className) : ResourceLayout(className);
}

// Parses the whole text before building, so a syntax error is thrown with the form untouched. The
// error object is shared by both steps and lives until the build ends.
void ReadLayout(TForm& form, const String& text, const TFormBindings& bindings) {
    const LayoutError error(bindings.ClassName());
    const Block root = Parser(text, error).Document();
    Builder(form, bindings, error).Build(root);
}

} // namespace ui
