// The main window at work: clicks, Clear, Connect, the scroll bar, resizing, and errors raised
// by handlers.
#include "FormFixture.h"

#include <QAbstractItemView>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace window_test {
namespace {

using Strings = std::vector<std::string>;
using ui::TStrings;

// Points whose turned places the turning arithmetic gives exactly, with centre (303, 262):
// at 0 degrees A stays, B lands on (404, 359), C on (203, 261), D stays; at 90 degrees A lands on
// (302, 361) and B on (205, 363).
constexpr QPoint A(403, 262);
constexpr QPoint B(403, 362);
constexpr QPoint C(203, 262);
constexpr QPoint D(303, 162);

// Reads the two columns back as strings, in the order of the points. Equal indexes belong
// together: a click at (x, y) adds x to lbX and y to lbY.
class MainWindow : public FormTest {
protected:
    Strings X() const { return Items(form->lbX); }
    Strings Y() const { return Items(form->lbY); }
};

TEST_F(MainWindow, FirstClickStoresThePointAndDrawsNothing) {
    ClickImage(A);
    EXPECT_EQ(X(), Strings{"403"});
    EXPECT_EQ(Y(), Strings{"262"});
    // A figure is made of segments, and a single point has none.
    EXPECT_TRUE(IsAllWhite());
}

TEST_F(MainWindow, SecondClickDrawsTheSegmentToTheTurnedPoint) {
    ClickImage(A);
    ClickImage(B);
    EXPECT_EQ(X(), (Strings{"403", "403"}));
    EXPECT_EQ(Y(), (Strings{"262", "362"}));
    // From (403, 262) toward (404, 359): 97 pixels, the end one left out.
    EXPECT_TRUE(IsBlack(403, 262));
    EXPECT_TRUE(IsBlack(404, 358));
    EXPECT_FALSE(IsBlack(404, 359));
    // The segment is much steeper than it is wide, so it has one pixel in each row: rows 262 to
    // 358 make 97, and row 359 would be the end pixel that is left out.
    EXPECT_EQ(BlackPixels(), 97);

    // The image control shows the surface unscaled from its top-left corner.
    ProcessEvents();
    const QImage shown = ui::qt::WidgetOf(form->img)->grab().toImage();
    // Checked at the same coordinates as on the surface. An image that was stretched or centred
    // would put these pixels elsewhere.
    EXPECT_EQ(shown.pixel(403, 262), 0xFF000000u);
    EXPECT_EQ(shown.pixel(404, 359), 0xFFFFFFFFu);
    // And the columns show the texts.
    const QAbstractItemModel* model =
        static_cast<QAbstractItemView*>(ui::qt::WidgetOf(form->lbY))->model();
    // Read from the view's model rather than from the layer's list, to see what the widget itself
    // shows. Row 1 is the second click, B, with y 362.
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(1, 0).data().toString(), "362");
}

TEST_F(MainWindow, ImageRepaintsOncePerTurnOfTheEventLoop) {
    int paints = 0;
    // Counts the paint events that pass by. Returning false lets them go on to the widget, so the
    // counting does not stop the painting.
    struct PaintCounter : QObject {
        int& count;
        explicit PaintCounter(int& c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override {
            count += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter(paints);
    // Paints still owed from the window's opening are done before the filter goes in, or they
    // would be counted too.
    ProcessEvents();
    ui::qt::WidgetOf(form->img)->installEventFilter(&counter);
    // Two hundred points with y going between 100 and 150 make a figure of many segments. If each
    // segment repainted the control, the count would run far past one.
    for (int i = 0; i < 200; ++i) {
        form->lbX->Items()->Add(std::to_string(100 + i));
        form->lbY->Items()->Add(std::to_string(100 + (i % 2) * 50));
    }
    form->DrawFigure(form->img->Picture()->Bitmap()->Canvas(), 0);
    // Drawing only asks for a repaint. The paint itself waits for the event loop, which merges the
    // requests into one.
    EXPECT_EQ(paints, 0);
    ProcessEvents();
    EXPECT_EQ(paints, 1);
    ProcessEvents();
    EXPECT_EQ(paints, 1);
    // And the next change paints again.
    form->DrawFigure(form->img->Picture()->Bitmap()->Canvas(), 0);
    ProcessEvents();
    EXPECT_EQ(paints, 2);
    // The counter lives on this test's stack, so it is taken off the widget before it goes.
    ui::qt::WidgetOf(form->img)->removeEventFilter(&counter);
}

TEST_F(MainWindow, EveryReleaseAddsAPointWhateverTheButtonAndKeys) {
    const struct {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
    } clicks[] = {{Qt::LeftButton, Qt::NoModifier},
                  {Qt::RightButton, Qt::NoModifier},
                  {Qt::MiddleButton, Qt::NoModifier},
                  {Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier},
                  {Qt::RightButton, Qt::AltModifier}};
    int x = 10;
    // Every click has its own x, 10 to 50, so a missing or doubled point shows which button and
    // keys caused it.
    for (const auto& click : clicks) {
        Click(form->img, QPoint(x, 20), click.button, click.modifiers);
        x += 10;
    }
    EXPECT_EQ(X(), (Strings{"10", "20", "30", "40", "50"}));
    EXPECT_EQ(Y(), (Strings{"20", "20", "20", "20", "20"}));
}

TEST_F(MainWindow, DoubleClickAddsTwoPoints) {
    QTest::mouseDClick(WindowOf(form->img), Qt::LeftButton, Qt::NoModifier,
                       InWindow(form->img, QPoint(50, 60)));
    // A double click holds two releases, and each of them adds the point.
    EXPECT_EQ(X(), (Strings{"50", "50"}));
    EXPECT_EQ(Y(), (Strings{"60", "60"}));
}

TEST_F(MainWindow, LeftPressOnImageHoldsTheMouseToItsReleaseOutside) {
    Press(form->img, Qt::LeftButton, QPoint(10, 10));
    // Over Panel3's list, left of the image and above it.
    Release(form->img, Qt::LeftButton, QPoint(-40, -20));
    // The release is reported in the image's coordinates even outside it, so a point to the left
    // and above comes out negative and is stored as it is.
    EXPECT_EQ(X(), Strings{"-40"});
    EXPECT_EQ(Y(), Strings{"-20"});
}

// A left press holds the mouse for the control it went down on, so the release goes to the button
// or the panel although the pointer is over the image.
TEST_F(MainWindow, LeftReleaseOverImageAfterPressOnAnotherControlIsNotTheImages) {
    Press(form->btnClear, Qt::LeftButton, QPoint(5, 5));
    Release(form->img, Qt::LeftButton, QPoint(100, 100));
    Press(form->Panel5, Qt::LeftButton, QPoint(400, 10));
    Release(form->img, Qt::LeftButton, QPoint(100, 100));
    EXPECT_TRUE(X().empty());
    EXPECT_TRUE(Y().empty());
}

TEST_F(MainWindow, RightAndMiddleReleasesGoWhereThePointerIs) {
    // Each round may add one point, (120, 130), from its first pair. A point from the second pair
    // would show as 10 or as a place relative to the image.
    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        // Pressed elsewhere, released over the image: the image's.
        Press(form->btnConnect, button, QPoint(5, 5));
        Release(form->img, button, QPoint(120, 130));
        // Pressed on the image, released elsewhere: not the image's.
        Press(form->img, button, QPoint(10, 10));
        Release(form->Panel5, button, QPoint(400, 10));
    }
    EXPECT_EQ(X(), (Strings{"120", "120"}));
    EXPECT_EQ(Y(), (Strings{"130", "130"}));
}

// A control's context menu opens at a right release over it, wherever the press went down, and
// never at the press, so a right press on a control leaves the release to whatever lies under
// the pointer. Nothing opens over the image.
TEST_F(MainWindow, ContextMenusOpenAtTheRightReleaseOverTheirControl) {
    // Notes every menu that opens, by the widget it belongs to, and closes it again.
    class MenuWatch : public QObject {
    public:
        std::vector<const QWidget*> opened;

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* menu = qobject_cast<QMenu*>(watched);
            if (menu != nullptr && event->type() == QEvent::Show) {
                // The menu's parent tells whose menu it is, which is compared below with the
                // widget under the release.
                opened.push_back(menu->parentWidget());
                // The menu is still in the middle of its Show event, so the close is queued and
                // runs on a later turn of the event loop.
                QMetaObject::invokeMethod(menu, &QMenu::close, Qt::QueuedConnection);
            }
            return false;
        }
    } watch;
    // A filter on the application object sees the events of all widgets, which is needed because a
    // menu does not exist until it opens.
    qApp->installEventFilter(&watch);

    const struct {
        const char* name;
        const ui::TControl* pressed;
        QPoint pressAt;
        const ui::TControl* released;
        QPoint releaseAt;
    } cases[] = {{"edit box", form->Edit1, {10, 10}, form->Edit1, {20, 10}},
                 {"scroll bar", form->ScrollBar1, {300, 9}, form->ScrollBar1, {310, 9}},
                 {"image to edit box", form->img, {10, 10}, form->Edit1, {20, 10}},
                 {"edit box to image", form->Edit1, {10, 10}, form->img, {50, 60}},
                 {"scroll bar to image", form->ScrollBar1, {300, 9}, form->img, {70, 80}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        watch.opened.clear();
        Press(c.pressed, Qt::RightButton, c.pressAt);
        ProcessEvents();
        EXPECT_TRUE(watch.opened.empty()) << "a menu opened at the press";
        Release(c.released, Qt::RightButton, c.releaseAt);
        // A few turns give the menu time to open and its queued close time to run, so the next
        // case does not start with a popup that would take the mouse.
        for (int round = 0; round < 3; ++round) {
            ProcessEvents();
        }
        if (c.released == form->img) {
            EXPECT_TRUE(watch.opened.empty());
        } else {
            // Comparing the whole list also catches a second menu, or one that belongs to the
            // control that was pressed.
            EXPECT_EQ(watch.opened, std::vector<const QWidget*>{ui::qt::WidgetOf(c.released)});
        }
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
    // These points come from the last two cases, which release over the image. The case that
    // presses on the image and releases over the edit box adds none.
    EXPECT_EQ(X(), (Strings{"50", "70"}));
    EXPECT_EQ(Y(), (Strings{"60", "80"}));
    EXPECT_EQ(form->ScrollBar1->Position(), 0);
}

TEST_F(MainWindow, ClearEmptiesBothColumnsAndTheSurfaceOnly) {
    ClickImage(A);
    ClickImage(B);
    form->ScrollBar1->SetPosition(30);
    ClickCentre(form->btnClear);
    EXPECT_TRUE(X().empty());
    EXPECT_TRUE(Y().empty());
    EXPECT_TRUE(IsAllWhite());
    // Clear leaves the angle alone: both the scroll bar and its echo in the edit box stay at 30.
    EXPECT_EQ(form->ScrollBar1->Position(), 30);
    EXPECT_EQ(form->Edit1->Text(), "30");
    // The next click starts a new figure.
    ClickImage(C);
    EXPECT_EQ(X(), Strings{"203"});
}

class ConnectTest : public MainWindow {
protected:
    // Whether the middle of the closing segment from C (203, 261) to A (403, 262) is drawn.
    bool Closed() const {
        // The segment is nearly level and crosses column 303, its middle, at row 261 or 262; one
        // row more on either side allows for rounding. The other segments in the test below meet
        // at D, (303, 162), a hundred rows higher in this column, so they cannot be mistaken for
        // it.
        for (int y = 260; y <= 263; ++y) {
            if (IsBlack(303, y)) {
                return true;
            }
        }
        return false;
    }
};

// A, D and C are the corners of a triangle with two sides drawn. Connect adds a copy of the first
// point at the end, which draws the third side from C back to A.
TEST_F(ConnectTest, AppendsTheFirstPointAndClosesTheFigure) {
    ClickImage(A);
    ClickImage(D);
    ClickImage(C);
    EXPECT_FALSE(Closed());
    ClickCentre(form->btnConnect);
    EXPECT_EQ(X(), (Strings{"403", "303", "203", "403"}));
    EXPECT_EQ(Y(), (Strings{"262", "162", "262", "262"}));
    EXPECT_TRUE(Closed());
    EXPECT_TRUE(errors.boxes.empty());
}

TEST_F(ConnectTest, TwiceAppendsTheFirstPointTwice) {
    ClickImage(A);
    ClickImage(D);
    ClickCentre(form->btnConnect);
    ClickCentre(form->btnConnect);
    // The second Connect does not notice that the figure is already closed: it takes the first
    // point again, so 403 stands at the end twice.
    EXPECT_EQ(X(), (Strings{"403", "303", "403", "403"}));
    EXPECT_EQ(Y(), (Strings{"262", "162", "262", "262"}));
}

// The keys that press a focused button: Space as ever, Return and the keypad's Enter too. A key
// held down presses it once; with a modifier, Return is not the button's.
TEST_F(ConnectTest, SpaceReturnAndEnterPressTheFocusedButton) {
    ui::qt::WidgetOf(form)->activateWindow();
    // A button can have the keyboard focus only in the active window, so the Focused() check in
    // the loop depends on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(ui::qt::WidgetOf(form)));
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        std::size_t appended;
    } cases[] = {
        {"Space", Qt::Key_Space, Qt::NoModifier, false, 1},
        {"Return", Qt::Key_Return, Qt::NoModifier, false, 1},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, false, 1},
        {"Return repeating", Qt::Key_Return, Qt::NoModifier, true, 0},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, false, 0},
    };
    ClickImage(A);
    ClickImage(D);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form->btnConnect->SetFocus();
        ASSERT_TRUE(form->btnConnect->Focused());
        // The columns keep growing from case to case, so each case is judged by what it adds and
        // not by the total.
        const std::size_t before = X().size();
        QWidget* button = ui::qt::WidgetOf(form->btnConnect);
        // The events are built by hand and sent straight to the button, which allows the
        // auto-repeat flag to be set. Both halves are needed, since a Qt button answers Space at
        // its release.
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString(), c.autoRepeat);
        QKeyEvent release(QEvent::KeyRelease, c.key, c.modifiers, QString(), c.autoRepeat);
        QApplication::sendEvent(button, &press);
        QApplication::sendEvent(button, &release);
        ProcessEvents();
        EXPECT_EQ(X().size(), before + c.appended);
    }
    EXPECT_TRUE(errors.boxes.empty());
}

TEST_F(ConnectTest, WithNoPointsShowsOneBoxAndChangesNothing) {
    // A mark that any redraw would wipe.
    ui::qt::ImageOf(*form->img->Picture()->Bitmap()).setPixel(7, 7, qRgb(255, 0, 0));
    const QImage before = Surface();
    ClickCentre(form->btnConnect);
    ASSERT_EQ(errors.boxes.size(), 1u);
    // The text is that of reading entry 0 of an empty list. It ends in a bracket, which sorts
    // before the full stop, so none is added.
    EXPECT_EQ(errors.boxes[0].text, "List index out of bounds (0)");
    EXPECT_EQ(errors.boxes[0].caption, ui::Application->Title());
    EXPECT_TRUE(X().empty());
    EXPECT_TRUE(Y().empty());
    EXPECT_EQ(Surface(), before);
    // The program goes on.
    ClickImage(A);
    ClickCentre(form->btnConnect);
    // One point is enough for Connect: it is simply stored a second time, and no further box
    // opens.
    EXPECT_EQ(X(), (Strings{"403", "403"}));
    EXPECT_EQ(errors.boxes.size(), 1u);
}

class ScrollBarTest : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        // The form's own handler is copied before it is replaced, and the counting handler passes
        // the call on to the copy. Without that, the edit box and the figure would no longer
        // follow the scroll bar.
        const ui::TNotifyEvent handler = form->ScrollBar1->OnChange;
        form->ScrollBar1->OnChange = [this, handler](ui::TObject* sender) {
            ++changes;
            handler(sender);
        };
    }

    QScrollBar& Bar() const {
        return *static_cast<QScrollBar*>(ui::qt::WidgetOf(form->ScrollBar1));
    }

    // Worked out anew at each call, so the parts are right after the thumb has moved.
    QRect Part(QStyle::SubControl part) const { return ScrollBarPart(form->ScrollBar1, part); }

    // Sent to the window and not to the scroll bar, so the key reaches whatever has the focus, as
    // a real key would.
    void Key(Qt::Key key) { QTest::keyClick(ui::qt::WidgetOf(form)->windowHandle(), key); }

    int changes = 0;
};

TEST_F(ScrollBarTest, TurnsTheFigureAndEchoesTheAngle) {
    ClickImage(A);
    ClickImage(B);
    form->ScrollBar1->SetPosition(90);
    EXPECT_EQ(form->Edit1->Text(), "90");
    EXPECT_EQ(changes, 1);
    // At 90 degrees the segment runs from A's turned place to B's. Its first pixel is drawn and
    // its end pixel, (205, 363), is left out; A's unturned place is white again because the old
    // figure was wiped.
    EXPECT_TRUE(IsBlack(302, 361));
    EXPECT_FALSE(IsBlack(205, 363));
    EXPECT_FALSE(IsBlack(403, 262));
}

TEST_F(ScrollBarTest, AClickAfterTurningRedrawsUnturnedAndLeavesTheAngleShown) {
    ClickImage(A);
    ClickImage(B);
    ClickImage(C);
    form->ScrollBar1->SetPosition(90);
    ASSERT_TRUE(IsBlack(302, 361));
    // A click on the image draws the whole figure at 0 degrees whatever the scroll bar says. The
    // picture and the angle shown therefore differ until the scroll bar changes again.
    ClickImage(D);
    EXPECT_EQ(X(), (Strings{"403", "403", "203", "303"}));
    EXPECT_TRUE(IsBlack(403, 262));
    EXPECT_TRUE(IsBlack(404, 358));
    EXPECT_TRUE(IsBlack(203, 261));
    EXPECT_FALSE(IsBlack(302, 361));
    EXPECT_EQ(form->ScrollBar1->Position(), 90);
    EXPECT_EQ(form->Edit1->Text(), "90");
}

TEST_F(ScrollBarTest, KeysMoveByOneAndHomeAndEndGoToTheEnds) {
    ui::qt::WidgetOf(form)->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(ui::qt::WidgetOf(form)));
    // Nothing has set the focus here: the scroll bar has it from the start.
    ASSERT_TRUE(form->ScrollBar1->Focused());
    // Each position follows from the one before. The page keys move by one like the arrows, Up and
    // Left go down, and a key that points past an end leaves the position where it is.
    const struct {
        Qt::Key key;
        int position;
    } steps[] = {{Qt::Key_End, 360},    {Qt::Key_Left, 359},     {Qt::Key_PageUp, 358},
                 {Qt::Key_Up, 357},     {Qt::Key_Home, 0},       {Qt::Key_Right, 1},
                 {Qt::Key_PageDown, 2}, {Qt::Key_Down, 3},       {Qt::Key_End, 360},
                 {Qt::Key_Right, 360},  {Qt::Key_PageDown, 360}, {Qt::Key_Home, 0},
                 {Qt::Key_Left, 0}};
    int expectedChanges = 0;
    int previous = 0;
    for (const auto& step : steps) {
        Key(step.key);
        // A key that does not move the thumb must not raise OnChange. Of the 13 steps 10 move it;
        // Right and PageDown at 360 and Left at 0 do not.
        expectedChanges += step.position != previous ? 1 : 0;
        previous = step.position;
        EXPECT_EQ(form->ScrollBar1->Position(), step.position) << QTest::toString(step.key);
        EXPECT_EQ(form->Edit1->Text(), std::to_string(step.position));
        EXPECT_EQ(changes, expectedChanges);
    }
}

TEST_F(ScrollBarTest, ShowsAFocusMarkWhileItHasTheFocus) {
    ui::qt::WidgetOf(form)->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(ui::qt::WidgetOf(form)));
    ASSERT_TRUE(form->ScrollBar1->Focused());
    const QImage focused = Bar().grab().toImage();
    form->btnClear->SetFocus();
    ASSERT_FALSE(form->ScrollBar1->Focused());
    const QImage unfocused = Bar().grab().toImage();
    EXPECT_NE(focused, unfocused);
    // The mark goes with the focus and comes back with it.
    form->ScrollBar1->SetFocus();
    EXPECT_EQ(Bar().grab().toImage(), focused);
}

TEST_F(ScrollBarTest, PositionThreeSixtyDrawsWhatZeroDraws) {
    ClickImage(A);
    ClickImage(B);
    ClickImage(C);
    form->ScrollBar1->SetPosition(360);
    const QImage at360 = Surface();
    // The picture at 359 is the check on the test itself: it differs from that at 0, so the match
    // between 360 and 0 is not due to the angle having no effect.
    form->ScrollBar1->SetPosition(359);
    const QImage at359 = Surface();
    form->ScrollBar1->SetPosition(0);
    EXPECT_EQ(Surface(), at360);
    EXPECT_NE(Surface(), at359);
}

TEST_F(ScrollBarTest, ArrowAndTrackClicksMoveByOne) {
    Click(form->ScrollBar1, Part(QStyle::SC_ScrollBarAddLine).center());
    EXPECT_EQ(form->ScrollBar1->Position(), 1);
    // A click on the track moves by one, not by a page, so the positions go 1, 2 and back to 1,
    // with one change for each click.
    Click(form->ScrollBar1, Part(QStyle::SC_ScrollBarAddPage).center());
    EXPECT_EQ(form->ScrollBar1->Position(), 2);
    Click(form->ScrollBar1, Part(QStyle::SC_ScrollBarSubLine).center());
    EXPECT_EQ(form->ScrollBar1->Position(), 1);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(form->Edit1->Text(), "1");
}

TEST_F(ScrollBarTest, DraggingTheThumbChangesAllTheWay) {
    const QPoint start = Part(QStyle::SC_ScrollBarSlider).center();
    Press(form->ScrollBar1, Qt::LeftButton, start);
    std::vector<int> seen;
    for (const int offset : {100, 200, 300}) {
        // Each move is measured from where the thumb was first taken hold of, not from the last
        // move.
        QTest::mouseMove(WindowOf(form->ScrollBar1),
                         InWindow(form->ScrollBar1, start + QPoint(offset, 0)));
        // The scroll bar takes a move once the event loop turns.
        ProcessEvents();
        seen.push_back(form->ScrollBar1->Position());
        EXPECT_EQ(form->Edit1->Text(), std::to_string(seen.back()));
    }
    Release(form->ScrollBar1, Qt::LeftButton, start + QPoint(300, 0));
    // How many pixels make one step depends on the style and the bar's length, so the test asks
    // for rising positions and not for exact ones.
    EXPECT_GT(seen[0], 0);
    EXPECT_LT(seen[0], seen[1]);
    EXPECT_LT(seen[1], seen[2]);
    // Three different positions need at least three changes, one for each move.
    EXPECT_GE(changes, 3);
}

// Bounds are relative to the parent. Panel1 keeps its 41 rows at the bottom, 800 - 41 = 759, and
// Panel3 its 129 columns, so Panel2 gets 1000 - 129 = 871. The image fills what is left below
// Panel5's 31 rows.
TEST_F(MainWindow, ResizingMovesThePanelsButNotTheSurfaceOrTheCentre) {
    ui::qt::WidgetOf(form)->resize(1000, 800);
    ProcessEvents();
    const struct {
        const ui::TControl* control;
        ui::TRect bounds;
    } expected[] = {
        {form->Panel1, ui::Rect(0, 759, 1000, 800)}, {form->ScrollBar1, ui::Rect(15, 12, 720, 31)},
        {form->pnlMain, ui::Rect(0, 0, 1000, 759)},  {form->Panel3, ui::Rect(0, 0, 129, 759)},
        {form->Panel4, ui::Rect(0, 0, 129, 30)},     {form->lbX, ui::Rect(0, 30, 64, 759)},
        {form->lbY, ui::Rect(64, 30, 128, 759)},     {form->Panel2, ui::Rect(129, 0, 1000, 759)},
        {form->Panel5, ui::Rect(0, 0, 871, 31)},     {form->img, ui::Rect(0, 31, 871, 759)},
        {form->btnClear, ui::Rect(5, 5, 58, 27)},    {form->Edit1, ui::Rect(216, 8, 337, 29)},
    };
    for (const auto& [control, bounds] : expected) {
        EXPECT_EQ(control->BoundsRect(), bounds) << control->Name();
    }
    // The surface keeps the image's size from the 736 by 596 window: 736 - 129 = 607 wide and 596
    // - 41 - 31 = 524 high. The centre is half of each, rounded down: 303 and 262.
    EXPECT_EQ(form->img->Picture()->Bitmap()->Width(), 607);
    EXPECT_EQ(form->img->Picture()->Bitmap()->Height(), 524);
    EXPECT_EQ(form->CenterX, 303);
    EXPECT_EQ(form->CenterY, 262);

    // Beyond the surface: stored, and the line to it clipped at the surface's edge.
    ClickImage(QPoint(100, 262));
    ClickImage(QPoint(800, 262));
    EXPECT_EQ(Items(form->lbX), (Strings{"100", "800"}));
    // Column 606 is the last one of a surface 607 wide. Turning can shift the line by a row
    // through rounding, so either row will do.
    EXPECT_TRUE(IsBlack(606, 261) || IsBlack(606, 262));

    // And back: the docking holds both ways.
    ui::qt::WidgetOf(form)->resize(736, 596);
    ProcessEvents();
    EXPECT_EQ(form->img->BoundsRect(), ui::Rect(0, 31, 607, 555));
    EXPECT_EQ(form->lbY->BoundsRect(), ui::Rect(64, 30, 128, 555));
}

// ---- Errors raised by handlers ----

struct Thrown {
    // Becomes the end of the test's name, where GoogleTest takes letters, digits and underscores
    // only.
    const char* name;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    void (*raise)();
    const char* boxText;
};

// GoogleTest finds this function by its name and the parameter's type. Without it a failing case
// would be printed as the raw bytes of the struct.
void PrintTo(const Thrown& thrown, std::ostream* out) {
    *out << thrown.name;
}

class HandlerError : public MainWindow, public testing::WithParamInterface<Thrown> {};

TEST_P(HandlerError, ShowsOneBoxKeepsWhatWasDoneAndGoesOn) {
    // Kept so that the second half of the test can put the real handler back.
    const ui::TNotifyEvent clear = form->btnClear->OnClick;
    auto raise = GetParam().raise;
    form->btnClear->OnClick = [this, raise](ui::TObject*) {
        form->lbX->Items()->Add("7");
        // Leaves the handler between the two additions. What was done before it stays, so X holds
        // the 7, and what comes after it does not run, so Y is empty.
        raise();
        form->lbY->Items()->Add("never");
    };
    ClickCentre(form->btnClear);
    ASSERT_EQ(errors.boxes.size(), 1u);
    EXPECT_EQ(errors.boxes[0].text, GetParam().boxText);
    EXPECT_EQ(errors.boxes[0].caption, ui::Application->Title());
    EXPECT_EQ(X(), Strings{"7"});
    EXPECT_TRUE(Y().empty());

    // With its own handler back the button works as before: the 7 is cleared away and the number
    // of boxes stays at one.
    form->btnClear->OnClick = clear;
    ClickCentre(form->btnClear);
    EXPECT_TRUE(X().empty());
    EXPECT_EQ(errors.boxes.size(), 1u);
}

// What is not a ui::Exception shows an empty text, even a std::runtime_error with a message. The
// last two show the full stop's rule: "Broken" ends in n, code 110, which sorts after the full
// stop's 46 and gets one; the quote, code 39, sorts before it and gets none.
INSTANTIATE_TEST_SUITE_P(
    MainWindow, HandlerError,
    testing::Values(Thrown{"Int", [] { throw 42; }, ""},
                    Thrown{"StdError", [] { throw std::runtime_error("not shown"); }, ""},
                    Thrown{"Exception", [] { throw ui::Exception("Broken"); }, "Broken."},
                    Thrown{"ConvertError", [] { throw ui::EConvertError("Not a number: 'x'"); },
                           "Not a number: 'x'"}),
    [](const testing::TestParamInfo<Thrown>& info) { return std::string(info.param.name); });

TEST_F(MainWindow, EveryKindOfEventRunsInsideTheGuard) {
    const auto fail = [](ui::TObject*) { throw 1; };
    form->btnClear->OnClick = fail;
    form->ScrollBar1->OnChange = fail;
    form->OnCreate = fail;
    form->img->OnMouseUp = [](ui::TObject*, ui::TMouseButton, ui::TShiftState, int, int) {
        throw 2;
    };
    ClickCentre(form->btnClear);
    // A handler started by a call from code is guarded as well: the throw does not come out of
    // SetPosition or of DoCreate, and the test goes on to the next line.
    form->ScrollBar1->SetPosition(5);
    form->DoCreate();
    ClickImage(QPoint(1, 1));
    Click(form->img, QPoint(1, 1), Qt::RightButton);
    // One box for each of the five events: the button, the scroll bar, OnCreate, and the left and
    // the right release over the image. Their texts are empty because what is thrown is a number.
    EXPECT_EQ(errors.boxes.size(), 5u);
    for (const ErrorBox& box : errors.boxes) {
        EXPECT_EQ(box.text, "");
    }
}

} // namespace
} // namespace window_test
