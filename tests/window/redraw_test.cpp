// The redraw path at work: what the image shows while input keeps coming faster than the figure
// redraws, and how the redraw reads the columns.
//
// Input here goes through the window system's queue, as the platform delivers it: every event
// queued before a turn of the event loop is handed out in that turn, one after another. The
// frames are paced by a clock the test moves on by a set time per scroll-bar change, standing in
// for how long each redraw takes.
#include "FormFixture.h"
#include "FramePacer.h"
#include "QtTesting.h"

#include <QScreen>
#include <qpa/qwindowsysteminterface.h>

#include <chrono>
#include <vector>

namespace window_test {
namespace {

using Delivery = QWindowSystemInterface::AsynchronousDelivery;
using namespace std::chrono_literals;

// What the image painted: the scroll bar's position then and the surface it showed.
struct Frame {
    int position;
    QImage picture;
};

class FramesUnderInput : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        for (int i = 0; i < 40; ++i) {
            form->lbX->Items()->Add(ui::IntToStr(40 + (i * 97) % 520));
            form->lbY->Items()->Add(ui::IntToStr(30 + (i * 61) % 460));
        }
        ui::qt::WidgetOf(form)->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(ui::qt::WidgetOf(form)));
        ASSERT_TRUE(form->ScrollBar1->Focused());
        // The pacing below assumes a 60 Hz display: a frame is due 16.7 ms after the last one.
        ASSERT_EQ(ui::qt::WidgetOf(form->img)->screen()->refreshRate(), 60.0);

        const ui::TNotifyEvent change = form->ScrollBar1->OnChange;
        form->ScrollBar1->OnChange = [this, change](ui::TObject* sender) {
            change(sender);
            changes.push_back(form->ScrollBar1->Position());
            now += redrawTime;
        };
        previousClock_ = ui::SetFrameClock([this] { return now; });
        // The last frame shown, on the test's clock.
        ui::qt::WidgetOf(form->img)->repaint();
        ProcessEvents();
        recorder_ = std::make_unique<Recorder>(*this);
        ui::qt::WidgetOf(form->img)->installEventFilter(recorder_.get());
    }

    void TearDown() override {
        ui::qt::WidgetOf(form->img)->removeEventFilter(recorder_.get());
        ui::SetFrameClock(previousClock_);
    }

    QWindow* Window() const { return ui::qt::WidgetOf(form)->windowHandle(); }

    // The queued input, the redraws it runs and the repaint that follows them all take a few
    // turns of the event loop; more turns change nothing once the input is gone.
    static void RunUntilIdle() {
        for (int turn = 0; turn < 4; ++turn) {
            ProcessEvents();
        }
    }

    void QueueKeys(Qt::Key key, int count) const {
        for (int i = 0; i < count; ++i) {
            QWindowSystemInterface::handleKeyEvent<Delivery>(Window(), QEvent::KeyPress, key,
                                                             Qt::NoModifier);
            QWindowSystemInterface::handleKeyEvent<Delivery>(Window(), QEvent::KeyRelease, key,
                                                             Qt::NoModifier);
        }
    }

    void QueueMouse(QEvent::Type type, QPoint inBar, Qt::MouseButtons buttons) const {
        const QPointF local = InWindow(form->ScrollBar1, inBar);
        QWindowSystemInterface::handleMouseEvent<Delivery>(
            Window(), local, Window()->mapToGlobal(local), buttons, Qt::LeftButton, type);
    }

    std::vector<int> PaintedPositions() const {
        std::vector<int> positions;
        for (const Frame& frame : frames) {
            positions.push_back(frame.position);
        }
        return positions;
    }

    // Every frame showed the whole figure for the position the scroll bar had when it painted.
    void ExpectWholeFigures() {
        ui::TCanvas* canvas = form->img->Picture()->Bitmap()->Canvas();
        for (const Frame& frame : frames) {
            form->DrawFigure(canvas, frame.position);
            EXPECT_TRUE(frame.picture == Surface()) << "frame at position " << frame.position;
        }
    }

    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    std::chrono::milliseconds redrawTime{0};
    std::vector<int> changes;
    std::vector<Frame> frames;

private:
    struct Recorder : QObject {
        FramesUnderInput& test;
        explicit Recorder(FramesUnderInput& t) : test(t) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                test.frames.push_back({test.form->ScrollBar1->Position(), test.Surface().copy()});
            }
            return false;
        }
    };

    ui::FrameClock previousClock_;
    std::unique_ptr<Recorder> recorder_;
};

TEST_F(FramesUnderInput, HeldKeyShowsAFrameEachRefreshAndTheLastOneWhenItStops) {
    const struct {
        std::chrono::milliseconds redrawTime;
        std::vector<int> painted;
    } cases[] = {
        // Slower than the display: every finished figure shows before the next key is handled.
        {20ms, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        // Three redraws to a refresh: every third figure shows, and the last.
        {6ms, {3, 6, 9, 10}},
        // Faster than anything can show: the last figure only.
        {0ms, {10}},
    };
    for (const auto& [time, painted] : cases) {
        SCOPED_TRACE(time.count());
        form->ScrollBar1->SetPosition(0);
        ProcessEvents();
        changes.clear();
        frames.clear();
        redrawTime = time;

        // Ten key presses queued before the event loop turns, as a repeating key queues them
        // while a redraw runs; the loop hands all of them out in one go.
        QueueKeys(Qt::Key_Right, 10);
        RunUntilIdle();
        // Every key press changed the position and redrew, in order.
        EXPECT_EQ(changes, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        EXPECT_EQ(PaintedPositions(), painted);
        ExpectWholeFigures();
    }
}

// A drag follows the pointer: the moves queued while a change was being drawn give one change,
// to where the pointer is now, and nothing follows the release.
TEST_F(FramesUnderInput, DraggedThumbGoesWhereThePointerIsNowSkippingThePlacesPassed) {
    redrawTime = 20ms;
    const QPoint thumb = ScrollBarPart(form->ScrollBar1, QStyle::SC_ScrollBarSlider).center();
    QueueMouse(QEvent::MouseButtonPress, thumb, Qt::LeftButton);
    for (int i = 1; i <= 6; ++i) {
        QueueMouse(QEvent::MouseMove, thumb + QPoint(7 * i, 0), Qt::LeftButton);
    }
    RunUntilIdle();
    // The drag goes on: one change, to the sixth place, shown.
    ASSERT_EQ(changes.size(), 1u);
    const int sixth = changes.back();
    EXPECT_GT(sixth, 0);
    EXPECT_EQ(PaintedPositions(), changes);

    for (int i = 7; i <= 12; ++i) {
        QueueMouse(QEvent::MouseMove, thumb + QPoint(7 * i, 0), Qt::LeftButton);
    }
    QueueMouse(QEvent::MouseButtonRelease, thumb + QPoint(7 * 12, 0), Qt::NoButton);
    RunUntilIdle();
    // The release took the last place at once; nothing was left to follow it.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_GT(changes.back(), sixth);
    EXPECT_EQ(form->ScrollBar1->Position(), changes.back());
    EXPECT_EQ(form->Edit1->Text(), std::to_string(changes.back()));
    EXPECT_EQ(PaintedPositions(), changes);
    ExpectWholeFigures();
    RunUntilIdle();
    EXPECT_EQ(changes.size(), 2u);
    const int dragged = changes.back();

    // The place a drag ends at is the one a single move there gives.
    form->ScrollBar1->SetPosition(0);
    RunUntilIdle();
    changes.clear();
    const QPoint home = ScrollBarPart(form->ScrollBar1, QStyle::SC_ScrollBarSlider).center();
    QueueMouse(QEvent::MouseButtonPress, home, Qt::LeftButton);
    QueueMouse(QEvent::MouseMove, home + QPoint(7 * 12, 0), Qt::LeftButton);
    QueueMouse(QEvent::MouseButtonRelease, home + QPoint(7 * 12, 0), Qt::NoButton);
    RunUntilIdle();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.back(), dragged);
}

// The columns only ever hold what the window wrote, but should an item not be a number, the
// redraw stops at it with the conversion's error, naming that item alone, not the text the list
// keeps after it.
TEST_F(FormTest, AnItemThatIsNoNumberStopsTheRedrawWithItsOwnText) {
    const struct {
        const char* y1;
        const char* boxText;
    } cases[] = {{"", "'' is not a valid integer value."},
                 {"4x", "'4x' is not a valid integer value."},
                 {"-", "'-' is not a valid integer value."}};
    for (const auto& [y1, boxText] : cases) {
        form->lbX->Clear();
        form->lbY->Clear();
        for (const char* x : {"100", "200", "300"}) {
            form->lbX->Items()->Add(x);
        }
        for (const char* y : {"100", y1, "300"}) {
            form->lbY->Items()->Add(y);
        }
        errors.boxes.clear();
        form->ScrollBar1->SetPosition(form->ScrollBar1->Position() + 1);
        ProcessEvents(); // the box opens once the handler is back in the event loop
        ASSERT_EQ(errors.boxes.size(), 1u) << y1;
        EXPECT_EQ(errors.boxes[0].text, boxText);
        // Cleared, and not a line drawn: the second point was never read.
        EXPECT_TRUE(IsAllWhite());
    }
}

} // namespace
} // namespace window_test
