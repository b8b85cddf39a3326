// A layout that does not fit its form stops the form's construction with a message that names
// what is wrong. Each case changes one thing in the real layout of the main window.
#include "FormFixture.h"

#include "LayoutBuilder.h"

#include <initializer_list>
#include <string>

namespace window_test {
namespace {

// One edit of the layout's text. Tests that build a ChangedLayout directly leave name and named
// empty, since only the parameterized test reads them.
struct Change {
    const char* name;
    const char* before;
    const char* after;
    const char* named; // what the message must name
};

void PrintTo(const Change& change, std::ostream* out) {
    *out << change.name;
}

// Serves the real layout with changes made to it while it lives.
class ChangedLayout {
public:
    // Reads the real text first and only then puts itself in as the source. The changes run in
    // order, each on the result of the one before, and the source then serves this text whatever
    // class name it is asked for.
    explicit ChangedLayout(std::initializer_list<Change> changes)
        : text_(ui::LayoutText("TForm1")) {
        for (const Change& change : changes) {
            // Only the first occurrence is changed. The text "item-height: 13;" fits both list
            // boxes, and the case that changes it expects lbY in the message because lbY comes
            // first in the layout.
            const std::size_t at = text_.find(change.before);
            // Once a text is missing this stays false, even if later ones are found. The
            // constructor goes on regardless, so a test has to assert found before it trusts the
            // outcome.
            found = found && at != std::string::npos;
            if (at != std::string::npos) {
                text_.replace(at, std::string(change.before).size(), change.after);
            }
        }
        // The source keeps a pointer to this object, which therefore must stay where it is and
        // live until the destructor puts the earlier source back.
        previous_ = ui::SetLayoutSource([this](const std::string&) { return text_; });
    }
    ~ChangedLayout() { ui::SetLayoutSource(previous_); }
    // A copy would restore the source a second time, while the source in force would still point
    // at the first object. Declaring these as deleted rules out moves as well.
    ChangedLayout(const ChangedLayout&) = delete;
    ChangedLayout& operator=(const ChangedLayout&) = delete;

    bool found = true;

private:
    std::string text_;
    ui::TLayoutSource previous_;
};

// Not built on FormTest, because here the test itself has to create the form and see that fail.
// The recorder is declared before the application, so it is made first and destroyed last and can
// record for the application's whole life.
class LayoutError : public testing::TestWithParam<Change> {
protected:
    ErrorBoxRecorder errors;
    ApplicationScope application;
};

TEST_P(LayoutError, StopsTheFormWithAMessageNamingTheFault) {
    const Change& change = GetParam();
    const ChangedLayout layout({change});
    // When the real layout is edited, a case whose text is gone fails here with that text, and not
    // later with a puzzling message about the form.
    ASSERT_TRUE(layout.found) << "the layout no longer holds: " << change.before;
    try {
        ui::Application->CreateForm(Form1);
        // FAIL returns from the test, and the destructor of layout still restores the source on
        // the way out.
        FAIL() << "the form was built";
    } catch (const ui::ELayoutError& error) {
        EXPECT_NE(error.Message().find(change.named), std::string::npos) << error.Message();
    }
    // A failed construction leaves nothing behind: the global pointer is null, there is no main
    // form and the application owns no component.
    EXPECT_EQ(Form1, nullptr);
    EXPECT_EQ(ui::Application->MainForm(), nullptr);
    EXPECT_EQ(ui::Application->ComponentCount(), 0);
    // CreateForm reports the fault by throwing only. The box is shown by WinMain, which the last
    // test covers.
    EXPECT_TRUE(errors.boxes.empty());
}

// Each text to be replaced must match the layout exactly, including line breaks and indentation
// where it spans lines. The range cases sit just past a limit where they can: with min 0 and max
// 360 a position may be 0..360, so 361 fails, and a page size may be 0..361, one more than max -
// min, so 362 fails. With min raised to 400 it is max, 360, that is reported, as being below min.
INSTANTIATE_TEST_SUITE_P(
    MainWindow, LayoutError,
    testing::Values(
        Change{"UnknownClass", "TButton btnClear {", "TKnob btnClear {", "TKnob"},
        Change{"UnknownProperty", "caption: \"Panel1\";", "caption: \"Panel1\"; sparkle: 3;",
               "sparkle"},
        Change{"PropertyOfAnotherClass", "item-height: 13;\n                ime-name",
               "caption: \"lbY\";\n                ime-name", "caption"},
        Change{"UnknownComponent", "TEdit Edit1 {", "TEdit Edit9 {", "Edit9"},
        Change{"UnknownHandler", "on-click: btnClearClick;", "on-click: btnWipeClick;",
               "btnWipeClick"},
        Change{"HandlerOfTheWrongKind", "on-click: btnConnectClick;", "on-click: imgMouseUp;",
               "imgMouseUp"},
        Change{"ComponentOfTheWrongClass", "TEdit Edit1 {", "TButton Edit1 {", "Edit1"},
        Change{"MissingComponent", "TImage img {", "TImage img2 {", "img2"},
        Change{"OtherFormClass", "TForm1 Form1 {", "TForm2 Form1 {", "TForm2"},
        Change{"BadValue", "align: client;", "align: middle;", "middle"},
        Change{"TooFewNumbers", "bounds: 15 12 705 19;", "bounds: 15 12 705;", "bounds"},
        Change{"NumberTooLarge", "max: 360;", "max: 99999999999;", "99999999999"},
        Change{"UnknownColour", "color: clSilver;", "color: clMauve;", "clMauve"},
        Change{"AccessibleNameNotAText", "accessible-name: \"Y\";", "accessible-name: Y;",
               "TListBox lbY: accessible-name takes a quoted text"},
        Change{"DuplicateName", "TListBox lbX {", "TListBox lbY {", "lbY"},
        Change{"UnclosedBlock", "            on-change: ScrollBar1Change;\n        }",
               "            on-change: ScrollBar1Change;\n", "line"},
        Change{"UnclosedText", "caption: \"Clear\";", "caption: \"Clear;", "line"},
        // Numbers outside what their properties take, each named with its place.
        Change{"WidthBeyondAnyScreen", "bounds: 15 12 705 19;", "bounds: 15 12 16777215 19;",
               "TScrollBar ScrollBar1: bounds width 16777215 is outside 0..16384"},
        Change{"NegativeHeight", "bounds: 0 555 736 41;", "bounds: 0 555 736 -1;",
               "TPanel Panel1: bounds height -1 is outside"},
        Change{"LeftAtIntMin", "bounds: 5 5 53 22;", "bounds: -2147483648 5 53 22;",
               "TButton btnClear: bounds left -2147483648 is outside"},
        Change{"FormWidthAtIntMax", "bounds: 245 272 744 623;", "bounds: 245 272 2147483647 623;",
               "TForm1 Form1: bounds width 2147483647 is outside"},
        Change{"FormTopAtIntMin", "bounds: 245 272 744 623;", "bounds: 245 -2147483648 744 623;",
               "TForm1 Form1: bounds top -2147483648 is outside"},
        Change{"MaxAtIntMax", "max: 360;", "max: 2147483647;",
               "TScrollBar ScrollBar1: max 2147483647 is outside"},
        Change{"MinAboveMax", "min: 0;", "min: 400;",
               "TScrollBar ScrollBar1: max 360 is outside 400.."},
        Change{"PageSizeBeyondTheRange", "page-size: 0;", "page-size: 362;",
               "TScrollBar ScrollBar1: page-size 362 is outside 0..361"},
        Change{"PositionBeyondTheRange", "position: 0;", "position: 361;",
               "TScrollBar ScrollBar1: position 361 is outside 0..360"},
        Change{"NoStep", "small-change: 1;", "small-change: 0;",
               "TScrollBar ScrollBar1: small-change 0 is outside 1.."},
        Change{"FontHeightAtIntMin", "font-height: -11;", "font-height: -2147483648;",
               "TForm1 Form1: font-height -2147483648 is outside -256..256"},
        Change{"ItemHeightZero", "item-height: 13;", "item-height: 0;",
               "TListBox lbY: item-height 0 is outside 1..255"},
        Change{"TabOrderNegative", "tab-order: 2;", "tab-order: -1;",
               "tab-order -1 is outside 0..32767"},
        Change{"PixelsPerInchZero", "pixels-per-inch: 96;", "pixels-per-inch: 0;",
               "TForm1 Form1: pixels-per-inch 0 is outside"},
        Change{"SettingGivenTwice", "caption: \"Clear\";", "caption: \"Clear\"; caption: \"Wipe\";",
               "TButton btnClear: caption is given twice"},
        Change{"SettingNoControlTakes", "caption: \"Panel1\";",
               "caption: \"Panel1\"; visible: false;", "unknown property visible"}),
    [](const testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

// Blocks nested n deep inside the form's own, one a line.
std::string NestedLayout(int depth) {
    std::string text = "TForm1 Form1 {\n";
    for (int i = 0; i < depth; ++i) {
        text += "TPanel p" + std::to_string(i) + " {\n";
    }
    // One brace for each nested block and one for the form, all on the last line.
    text.append(static_cast<std::size_t>(depth) + 1, '}');
    return text;
}

TEST(LayoutNesting, IsBoundedWithAnErrorNamingTheLine) {
    const ErrorBoxRecorder errors;
    const ApplicationScope application;
    const struct {
        int depth;
        const char* message; // what the message must hold
    } cases[] = {
        // The form's block and 63 inside it: deep enough, and the reader goes on to the first
        // component, which the form has no field for.
        {63, "line 2: unknown component p0"},
        {64, "line 65: blocks nested more than 64 deep"},
        {20000, "line 65: blocks nested more than 64 deep"},
    };
    for (const auto& c : cases) {
        // The source set below refers to this string without copying it, so the string has to live
        // until the earlier source is back in place.
        const std::string text = NestedLayout(c.depth);
        const ui::TLayoutSource previous =
            ui::SetLayoutSource([&](const std::string&) { return text; });
        try {
            ui::Application->CreateForm(Form1);
            // ADD_FAILURE and not FAIL, which would return at once: the source would then stay set
            // to a text that no longer exists, and the remaining cases would not run.
            ADD_FAILURE() << "the form was built";
        } catch (const ui::ELayoutError& error) {
            EXPECT_NE(error.Message().find(c.message), std::string::npos)
                << c.depth << ": " << error.Message();
        }
        ui::SetLayoutSource(previous);
        EXPECT_EQ(ui::Application->ComponentCount(), 0);
    }
}

// Bytes that are not text of their own show in the message as escapes, whole and readable; real
// characters show as themselves.
TEST(LayoutBytes, ShowInTheMessageAsEscapes) {
    const ErrorBoxRecorder errors;
    const ApplicationScope application;
    using namespace std::string_literals;
    // The texts are std::string so that the NUL case can hold a zero byte, which its s suffix
    // keeps. Raw literals spell out the backslashes the message should contain, while the letter
    // beyond ASCII expects its two real bytes. How much is escaped varies: the byte-order mark is
    // named whole with its three bytes, but the overlong slash only by its first.
    const struct {
        const char* name;
        std::string text;
        std::string message; // the message's end
    } cases[] = {
        {"byte-order mark", "\xEF\xBB\xBFTForm1 Form1 {}",
         R"(unexpected character '\xEF\xBB\xBF')"},
        {"0xFF", "TForm1 Form1 {\n\xFF}", R"(line 2: unexpected character '\xFF')"},
        {"NUL", "TForm1 Form1 {\0 }"s, R"(unexpected character '\x00')"},
        {"lone continuation byte", "\x80", R"(unexpected character '\x80')"},
        {"overlong slash", "\xC0\xAF", R"(unexpected character '\xC0')"},
        {"a letter beyond ASCII", "TForm1 Form1 { \xC3\xA9 }", "unexpected character '\xC3\xA9'"},
        {"a control byte after a name", "TForm1 Form1 { TPanel p {} TKnob k\x01\xFE {} }",
         R"(unexpected character '\x01')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ui::TLayoutSource previous =
            ui::SetLayoutSource([&](const std::string&) { return c.text; });
        try {
            ui::Application->CreateForm(Form1);
            ADD_FAILURE() << "the form was built";
        } catch (const ui::ELayoutError& error) {
            const std::string& message = error.Message();
            // The sizes are unsigned, so for a message shorter than the expected ending the
            // subtraction below would wrap round to a huge offset.
            ASSERT_GE(message.size(), c.message.size()) << message;
            // Only the end is compared, because what stands before it, such as the line number, is
            // not part of every expected text.
            EXPECT_EQ(message.substr(message.size() - c.message.size()), c.message) << message;
            // A raw zero byte would cut the message short wherever it is handled as a C string.
            EXPECT_EQ(message.find('\0'), std::string::npos);
            // fromUtf8 puts a replacement character in place of bytes that are not valid UTF-8, so
            // the way there and back gives the same bytes only for a valid message.
            EXPECT_TRUE(QString::fromUtf8(message.data(), qsizetype(message.size())).toUtf8() ==
                        QByteArray(message.data(), qsizetype(message.size())))
                << "not valid UTF-8: " << message;
        }
        ui::SetLayoutSource(previous);
    }
}

TEST(LayoutOrder, DockingFollowsThePlacesWhateverTheOrderOfTheSettings) {
    const ErrorBoxRecorder errors;
    const ApplicationScope application;
    // Places before alignments: docking each list box as its alignment is read would put lbY,
    // read first, at the left edge.
    const ChangedLayout layout({{"", "align: left;\n                bounds: 64 30 64 525;",
                                 "bounds: 64 30 64 525;\n                align: left;", ""},
                                {"", "align: left;\n                bounds: 0 30 64 525;",
                                 "bounds: 0 30 64 525;\n                align: left;", ""}});
    // Both replacements must have been made, or the form would be built with the usual order of
    // settings and the test would prove nothing.
    ASSERT_TRUE(layout.found);
    ui::Application->CreateForm(Form1);
    // Rect takes edges, so the bottom is 30 + 525 = 555. These are the places the unchanged layout
    // gives, with lbX at the left edge and lbY beside it from 64 to 128.
    EXPECT_EQ(Form1->lbX->BoundsRect(), ui::Rect(0, 30, 64, 555));
    EXPECT_EQ(Form1->lbY->BoundsRect(), ui::Rect(64, 30, 128, 555));
}

TEST(LayoutSource, MissingLayoutIsAnError) {
    // An empty source does not mean that there are no layouts: TForm1 is still found below, and
    // only the unknown class throws.
    const ui::TLayoutSource previous = ui::SetLayoutSource({});
    EXPECT_THROW(ui::LayoutText("TNoSuchForm"), ui::ELayoutError);
    EXPECT_FALSE(ui::LayoutText("TForm1").empty());
    ui::SetLayoutSource(previous);
}

TEST(LayoutSource, WinMainShowsALayoutErrorAndEndsWithZero) {
    ErrorBoxRecorder errors;
    ApplicationScope application;
    const ChangedLayout layout({{"", "TButton btnClear {", "TKnob btnClear {", ""}});
    ASSERT_TRUE(layout.found);
    // The real entry point runs here, so the exception has to be caught inside WinMain. The result
    // is 0 although the form could not be built.
    EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL), 0);
    // An assertion, because the lines below read the first box and there must be one.
    ASSERT_EQ(errors.boxes.size(), 1u);
    EXPECT_NE(errors.boxes[0].text.find("TKnob"), std::string::npos);
    EXPECT_EQ(errors.boxes[0].caption, ui::Application->Title());
}

} // namespace
} // namespace window_test
