// The application object: its title, the desktop entry it names, the error box's text and look,
// and the run of the program from WinMain to the closing of its window.
#include "FormFixture.h"

#include "LayoutBuilder.h"
#include "Unicode.h"
#include <QFileInfo>

#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

namespace window_test {
namespace {

TEST(ApplicationTitle, IsTheFileNameCutAtTheFirstDotWithTheRestInLowerCase) {
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"/usr/local/bin/Quorvel", "Quorvel"},
        {"Quorvel", "Quorvel"},
        {"/opt/QUORVEL.EXE", "Quorvel"},
        {"/home/me/my.app.v2/quorvel.bin", "quorvel"},
        {"./window_test", "window_test"},
        {"/x/MiXeD", "Mixed"},
        {"/x/Ärger.exe", "Ärger"},
        {"/x/ÄRGER", "Ärger"},
        {"/x/.hidden", ""},
        {"/x/ΣΟΦΙΑ", "Σοφια"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::TitleFromFileName(c.path), c.title) << c.path;
    }
}

// The layer's own lower-case table against Qt's, which is built from the same Unicode data, for
// every code point. Qt keeps the one mapping whose full form is two characters (U+0130, capital I
// with a dot above: "i" and a combining dot) as it is; the simple mapping, the layer's, is "i".
TEST(ApplicationTitle, LowerCaseIsQtsOneForOneMappingForEveryCodePoint) {
    if (QChar::currentUnicodeVersion() != QChar::Unicode_14_0) {
        GTEST_SKIP() << "Qt's Unicode is another version than the table's, 14.0";
    }
    int differing = 0;
    for (char32_t code = 0; code <= 0x10FFFF; ++code) {
        const char32_t expected = code == 0x130 ? U'i' : QChar::toLower(code);
        if (ui::SimpleLowerCase(code) != expected) {
            ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(code) << " gives U+"
                          << static_cast<unsigned>(ui::SimpleLowerCase(code));
            if (++differing == 10) {
                break;
            }
        }
    }
}

TEST(ApplicationTitle, ComesFromTheRunningExecutable) {
    const ApplicationScope application;
    EXPECT_EQ(ui::Application->Title(),
              ui::TitleFromFileName(QCoreApplication::applicationFilePath().toStdString()));
    // The check above uses the same function on both sides; this literal pins the result itself,
    // so the test program must keep the name window_test.
    EXPECT_EQ(ui::Application->Title(), "window_test");
}

TEST(DesktopEntry, IsTheOneTheApplicationNamesForItsWindows) {
    const ApplicationScope application;
    // Task bars and compositors find the entry, and so the name and icon, by this name.
    const QFileInfo entry(QStringLiteral(DESKTOP_ENTRY));
    EXPECT_TRUE(entry.isFile()) << DESKTOP_ENTRY;
    // The application holds the name without its suffix, so the suffix is put on before comparing.
    EXPECT_EQ(QGuiApplication::desktopFileName() + ".desktop", entry.fileName());
}

// The rule compares the last character with the full stop by character code. The hyphen and the
// slash are its two neighbours in ASCII: "a-" stays as it is, "a/" gets a stop. The ä must count
// as sorting after it, although its UTF-8 bytes are negative in a signed char. An empty message
// stays empty.
TEST(ErrorBox, AddsAFullStopAfterALastCharacterThatSortsAfterIt) {
    const ErrorBoxRecorder errors;
    const ApplicationScope application;
    const struct {
        const char* message;
        const char* text;
    } cases[] = {
        {"Broken", "Broken."},
        {"Broken.", "Broken."},
        {"List index out of bounds (0)", "List index out of bounds (0)"},
        {"", ""},
        {"Code 9", "Code 9."},
        {"Why?", "Why?."},
        {"Stop!", "Stop!"},
        {"a-", "a-"},
        {"a/", "a/."},
        {"a,", "a,"},
        {"Fertig ä", "Fertig ä."},
    };
    for (const auto& c : cases) {
        ui::Application->ShowException(ui::Exception(c.message));
    }
    // A fatal check, because the loop below indexes the boxes by case number.
    ASSERT_EQ(errors.boxes.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(errors.boxes[i].text, cases[i].text) << cases[i].message;
        EXPECT_EQ(errors.boxes[i].caption, ui::Application->Title());
    }
}

// What the real box looked like when it came up.
struct SeenBox {
    int count = 0;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    bool okHasIcon = false;
    Qt::WindowFlags flags;
    QSize minimumSize;
    QSize maximumSize;
};

// Looks at each turn of the event loop for a modal box, notes what it shows and presses its OK
// button.
class BoxWatcher {
public:
    BoxWatcher() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;
            }
            ++seen.count;
            seen.icon = box->icon();
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.buttons = box->standardButtons();
            seen.flags = box->windowFlags();
            seen.minimumSize = box->minimumSize();
            seen.maximumSize = box->maximumSize();
            if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                seen.okHasIcon = !ok->icon().isNull();
                ok->click();
            } else {
                box->reject();
            }
        });
        timer_.start(0);
    }

    SeenBox seen;

private:
    // Declared after the notes, so it is destroyed before them and cannot fire into a dead object.
    QTimer timer_;
};

class RealErrorBox : public FormTest {
protected:
    // An empty handler brings the real message box back. It is set after the base set-up, so that
    // nothing done there can replace it.
    void SetUp() override {
        FormTest::SetUp();
        ui::SetErrorBoxHandler({});
    }
};

TEST_F(RealErrorBox, IsModalWithStopIconTitleTextAndOk) {
    const BoxWatcher watcher;
    const SeenBox& seen = watcher.seen;
    ClickCentre(form->btnConnect);
    ASSERT_EQ(seen.count, 1);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.title.toStdString(), ui::Application->Title());
    EXPECT_EQ(seen.text, "List index out of bounds (0)");
    EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // OK shows its text alone.
    EXPECT_FALSE(seen.okHasIcon);
    // A fixed-size dialog whose title bar has a close button only.
    EXPECT_EQ(seen.flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(seen.flags & Qt::WindowTitleHint);
    EXPECT_TRUE(seen.flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(seen.flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(seen.flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(seen.flags & Qt::WindowContextHelpButtonHint);
    EXPECT_FALSE(seen.minimumSize.isEmpty());
    EXPECT_EQ(seen.minimumSize, seen.maximumSize);
    // The window goes on as it was.
    ClickImage(QPoint(5, 6));
    EXPECT_EQ(Items(form->lbX), std::vector<std::string>{"5"});
}

TEST_F(RealErrorBox, OpensOnceTheRaisingHandlerHasReturnedToTheEventLoop) {
    const BoxWatcher watcher;
    // Starts as true, so the check below also fails if the handler never runs.
    bool boxOpenInHandler = true;
    form->btnClear->OnClick = [&](ui::TObject*) {
        boxOpenInHandler = QApplication::activeModalWidget() != nullptr;
        throw ui::Exception("Broken");
    };
    // The exception does not come out of this call; the error waits for the event loop.
    form->btnClear->Click();
    // Back from the handler and from the button: nothing shown yet.
    EXPECT_FALSE(boxOpenInHandler);
    EXPECT_EQ(watcher.seen.count, 0);
    ProcessEvents();
    EXPECT_EQ(watcher.seen.count, 1);
    EXPECT_EQ(watcher.seen.text, "Broken.");
    // A second turn shows that the error was used up by its first box.
    ProcessEvents();
    EXPECT_EQ(watcher.seen.count, 1);
}

// Two errors are waiting when the first box opens, and a third is raised inside it. The inner
// event processing must leave them waiting until that box is done, which gives the order One, One,
// Two and a depth of 1.
TEST_F(RealErrorBox, EachErrorHasItsOwnBoxAndNoBoxOpensInsideAnother) {
    int depth = 0;
    int deepest = 0;
    std::vector<std::string> texts;
    ui::SetErrorBoxHandler([&](const std::string&, const std::string& text) {
        ++depth;
        deepest = std::max(deepest, depth);
        texts.push_back(text);
        // Raised from the first box alone; raising from each box would never end.
        if (texts.size() == 1) {
            // An error raised while the box is open, as a timer's handler could raise it.
            form->btnConnect->Click();
        }
        // What the box's own event loop runs while it is open.
        ProcessEvents();
        --depth;
    });
    form->btnClear->OnClick = [](ui::TObject*) { throw ui::Exception("One"); };
    form->btnConnect->OnClick = [](ui::TObject*) { throw ui::Exception("Two"); };
    form->btnClear->Click();
    form->btnClear->Click();
    ProcessEvents();
    EXPECT_EQ(texts, (std::vector<std::string>{"One.", "One.", "Two."}));
    EXPECT_EQ(deepest, 1);
    // The handler refers to this test's locals, so it has to go before they do.
    ui::SetErrorBoxHandler({});
}

TEST_F(RealErrorBox, AHeldScrollBarArrowWhoseHandlerThrowsShowsOneBoxAndStops) {
    const BoxWatcher watcher;
    int changes = 0;
    form->ScrollBar1->OnChange = [&](ui::TObject*) {
        ++changes;
        throw ui::Exception("Turning failed");
    };
    QScrollBar& bar = *static_cast<QScrollBar*>(ui::qt::WidgetOf(form->ScrollBar1));
    // The style is asked where the arrow lies, so the test does not depend on the look in use.
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    const QPoint arrow =
        bar.style()
            ->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, &bar)
            .center();
    // Held down well past the point where the arrow repeats.
    Press(form->ScrollBar1, Qt::LeftButton, arrow);
    QTest::qWait(1500);
    Release(form->ScrollBar1, Qt::LeftButton, arrow);
    EXPECT_EQ(watcher.seen.count, 1);
    EXPECT_EQ(watcher.seen.text, "Turning failed.");
    EXPECT_EQ(changes, 1);
    // The step was made before the handler threw and is not taken back; the error ended the
    // repeating.
    EXPECT_EQ(form->ScrollBar1->Position(), 1);
    // The scroll bar is not stuck: the next press moves it again.
    form->ScrollBar1->OnChange = nullptr;
    Click(form->ScrollBar1, arrow);
    EXPECT_EQ(form->ScrollBar1->Position(), 2);
}

TEST(WinMain, RunsTheWindowUntilItClosesAndReturnsZero) {
    const ErrorBoxRecorder errors;
    const ApplicationScope application;
    bool wasShown = false;
    std::string caption;
    // Queued before WinMain is called, so it runs once the program's event loop turns. Closing the
    // window there is what lets WinMain return.
    QTimer::singleShot(0, [&] {
        wasShown = Form1 != nullptr && ui::qt::WidgetOf(Form1)->isVisible();
        caption = Form1 != nullptr ? Form1->Caption() : "";
        if (Form1 != nullptr) {
            Form1->Close();
        }
    });
    EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL), 0);
    EXPECT_TRUE(wasShown);
    EXPECT_EQ(caption, "Form1");
    EXPECT_TRUE(errors.boxes.empty());
    EXPECT_FALSE(ui::qt::WidgetOf(Form1)->isVisible());
}

TEST(WinMain, ShowsAnythingThrownThatIsNotAnExceptionWithAnEmptyTextAndEndsWithZero) {
    ErrorBoxRecorder errors;
    const ApplicationScope application;
    // The int is thrown while the form's layout is being read, so the program fails before it has
    // a main window.
    const ui::TLayoutSource previous =
        ui::SetLayoutSource([](const std::string&) -> std::string { throw 42; });
    EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL), 0);
    // Restored before the fatal check, which could otherwise leave the throwing source to later
    // tests.
    ui::SetLayoutSource(previous);
    ASSERT_EQ(errors.boxes.size(), 1u);
    EXPECT_EQ(errors.boxes[0].text, "");
    EXPECT_EQ(errors.boxes[0].caption, ui::Application->Title());
    EXPECT_EQ(ui::Application->MainForm(), nullptr);
    // The form that failed to load must not remain among the application's components.
    EXPECT_EQ(ui::Application->ComponentCount(), 0);
}

} // namespace
} // namespace window_test
