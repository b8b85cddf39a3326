// A layout that does not fit its form stops the form's construction with a message that names
// what is wrong. Each case changes one thing in the real layout of the main window.
#include "FormFixture.h"

#include "LayoutReader.h"

#include <initializer_list>
#include <string>

namespace window_test {
namespace {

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
    explicit ChangedLayout(std::initializer_list<Change> changes)
        : text_(ui::LayoutText("TForm1")) {
        for (const Change& change : changes) {
            const std::size_t at = text_.find(change.before);
            found = found && at != std::string::npos;
            if (at != std::string::npos) {
                text_.replace(at, std::string(change.before).size(), change.after);
            }
        }
        previous_ = ui::SetLayoutSource([this](const std::string&) { return text_; });
    }
    ~ChangedLayout() { ui::SetLayoutSource(previous_); }
    ChangedLayout(const ChangedLayout&) = delete;
    ChangedLayout& operator=(const ChangedLayout&) = delete;

    bool found = true;

private:
    std::string text_;
    ui::TLayoutSource previous_;
};

class LayoutError : public testing::TestWithParam<Change> {
protected:
    ErrorBoxRecorder errors;
    ApplicationScope application;
};

TEST_P(LayoutError, StopsTheFormWithAMessageNamingTheFault) {
    const Change& change = GetParam();
    const ChangedLayout layout({change});
    ASSERT_TRUE(layout.found) << "the layout no longer holds: " << change.before;
    try {
        ui::Application->CreateForm(Form1);
        FAIL() << "the form was built";
    } catch (const ui::ELayoutError& error) {
        EXPECT_NE(error.Message().find(change.named), std::string::npos) << error.Message();
    }
    EXPECT_EQ(Form1, nullptr);
    EXPECT_EQ(ui::Application->MainForm(), nullptr);
    EXPECT_EQ(ui::Application->ComponentCount(), 0);
    EXPECT_TRUE(errors.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    MainWindow, LayoutError,
    testing::Values(Change{"UnknownClass", "TButton btnClear {", "TKnob btnClear {", "TKnob"},
                    Change{"UnknownProperty", "caption: \"Panel1\";",
                           "caption: \"Panel1\"; sparkle: 3;", "sparkle"},
                    Change{"PropertyOfAnotherClass", "item-height: 13;\n                ime-name",
                           "caption: \"lbY\";\n                ime-name", "caption"},
                    Change{"UnknownComponent", "TEdit Edit1 {", "TEdit Edit9 {", "Edit9"},
                    Change{"UnknownHandler", "on-click: btnClearClick;", "on-click: btnWipeClick;",
                           "btnWipeClick"},
                    Change{"HandlerOfTheWrongKind", "on-click: btnConnectClick;",
                           "on-click: imgMouseUp;", "imgMouseUp"},
                    Change{"ComponentOfTheWrongClass", "TEdit Edit1 {", "TButton Edit1 {", "Edit1"},
                    Change{"MissingComponent", "TImage img {", "TImage img2 {", "img2"},
                    Change{"OtherFormClass", "TForm1 Form1 {", "TForm2 Form1 {", "TForm2"},
                    Change{"BadValue", "align: client;", "align: middle;", "middle"},
                    Change{"TooFewNumbers", "bounds: 15 12 705 19;", "bounds: 15 12 705;",
                           "bounds"},
                    Change{"NumberTooLarge", "max: 360;", "max: 99999999999;", "99999999999"},
                    Change{"UnknownColour", "color: clSilver;", "color: clMauve;", "clMauve"},
                    Change{"DuplicateName", "TListBox lbX {", "TListBox lbY {", "lbY"},
                    Change{"UnclosedBlock", "            on-change: ScrollBar1Change;\n        }",
                           "            on-change: ScrollBar1Change;\n", "line"},
                    Change{"UnclosedText", "caption: \"Clear\";", "caption: \"Clear;", "line"}),
    [](const testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

TEST(LayoutOrder, DockingFollowsThePlacesWhateverTheOrderOfTheSettings) {
    const ErrorBoxRecorder errors;
    const ApplicationScope application;
    // Places before alignments: docking each list box as its alignment is read would put lbY,
    // read first, at the left edge.
    const ChangedLayout layout({{"", "align: left;\n                bounds: 64 30 64 525;",
                                 "bounds: 64 30 64 525;\n                align: left;", ""},
                                {"", "align: left;\n                bounds: 0 30 64 525;",
                                 "bounds: 0 30 64 525;\n                align: left;", ""}});
    ASSERT_TRUE(layout.found);
    ui::Application->CreateForm(Form1);
    EXPECT_EQ(Form1->lbX->BoundsRect(), ui::Rect(0, 30, 64, 555));
    EXPECT_EQ(Form1->lbY->BoundsRect(), ui::Rect(64, 30, 128, 555));
}

TEST(LayoutSource, MissingLayoutIsAnError) {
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
    EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL), 0);
    ASSERT_EQ(errors.boxes.size(), 1u);
    EXPECT_NE(errors.boxes[0].text.find("TKnob"), std::string::npos);
    EXPECT_EQ(errors.boxes[0].caption, ui::Application->Title());
}

} // namespace
} // namespace window_test
