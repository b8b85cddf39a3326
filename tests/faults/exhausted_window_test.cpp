// The real main window on Qt's offscreen platform while memory runs out: the failing allocator is
// preloaded into this test and set from inside it, so that every request above a size fails from
// one chosen moment on: a click on the drawing area, a drag of the thumb that turns the figure, a
// resize, a paint, the error box; on a figure of three points and on one of 100,000, which no test
// on a real screen can click in in good time.
//
// Whatever the moment, the program goes on; every box that opens is painted; where the program
// could not do or show what it was asked, a box says "Out of memory."; Qt's log stays short; and
// once memory is back, the window shows what its controls hold, and the list views every item of
// the columns, with no further input.
#include "Application.h"
#include "ErrorBox.h"
#include "QtApplication.h"
#include "QtTesting.h"
#include "uMain.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <qpa/qplatformbackingstore.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The preloaded allocator's settings, as it offers them to the program it is loaded into.
struct FailingAllocator {
    void (*failAbove)(std::size_t) = nullptr;
    void (*stop)() = nullptr;

    static FailingAllocator Find() {
        FailingAllocator found;
        found.failAbove = reinterpret_cast<void (*)(std::size_t)>(
            dlsym(RTLD_DEFAULT, "failing_allocator_fail_above"));
        found.stop = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "failing_allocator_stop"));
        return found;
    }
    explicit operator bool() const { return failAbove != nullptr && stop != nullptr; }
};

// Qt's messages, counted and kept quiet.
std::atomic<int> messages{0};

void CountMessage(QtMsgType, const QMessageLogContext&, const QString&) {
    ++messages;
}

enum class Moment { Click, ThumbDrag, Resize, Paint, ErrorBox };

struct Case {
    const char* name;
    std::size_t above;
    Moment moment;
    int points;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

constexpr int kManyPoints = 100000;

// A picture's pixels all one colour: a window that was never painted, or painted onto nothing.
bool Blank(const QImage& picture) {
    if (picture.isNull()) {
        return true;
    }
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    const QRgb first = pixels.pixel(0, 0);
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            if (pixels.pixel(x, y) != first) {
                return false;
            }
        }
    }
    return true;
}

// What a window shows: its picture as the backing store holds it, which is what Qt's offscreen
// platform puts on its screen.
QImage Shown(QWidget& window) {
    QBackingStore* store = window.backingStore();
    return store != nullptr && store->handle() != nullptr ? store->handle()->toImage() : QImage();
}

class ExhaustedWindow : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        allocator_ = FailingAllocator::Find();
        ASSERT_TRUE(allocator_) << "the failing allocator is not preloaded";
        application_ = std::make_unique<ui::TApplication>(nullptr);
        ui::Application = application_.get();
        ui::Application->Initialize();
        ui::Application->CreateForm(Form1);
        Form1->Show();
        window_ = ui::qt::WidgetOf(Form1);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
        watcher_.setInterval(10);
        QObject::connect(&watcher_, &QTimer::timeout, [this] { LookAtTheBox(); });
        watcher_.start();
    }

    void TearDown() override {
        if (allocator_) {
            allocator_.stop();
        }
        watcher_.stop();
        application_.reset();
        ui::Application = nullptr;
        Form1 = nullptr;
    }

    // Every release on the drawing area adds a point; so many points are added to the columns
    // directly, and drawn once.
    void AddPoints(int count) {
        const QPoint at[] = {{100, 100}, {300, 100}, {300, 300}};
        if (count <= 3) {
            for (int i = 0; i < count; ++i) {
                ClickImage(at[i]);
            }
        } else {
            for (int i = 0; i < count; ++i) {
                Form1->lbX->Items()->Add(std::to_string(100 + (i * 37) % 400));
                Form1->lbY->Items()->Add(std::to_string(100 + (i * 53) % 400));
            }
            Form1->DrawFigure(Form1->img->Picture()->Bitmap()->Canvas(), 0);
        }
        Settle(300);
    }

    void ClickImage(QPoint point) {
        QWidget* image = ui::qt::WidgetOf(Form1->img);
        QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {},
                          image->mapTo(window_, point));
        QCoreApplication::processEvents();
    }
    void ClickCentre(const ui::TControl* control) {
        QWidget* widget = ui::qt::WidgetOf(control);
        QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {},
                          widget->mapTo(window_, widget->rect().center()));
        QCoreApplication::processEvents();
    }
    QRect ScrollBarPart(QStyle::SubControl part) const {
        const auto& bar = *static_cast<const QScrollBar*>(ui::qt::WidgetOf(Form1->ScrollBar1));
        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.subControls = QStyle::SC_All;
        option.orientation = bar.orientation();
        option.state |= QStyle::State_Horizontal;
        option.minimum = bar.minimum();
        option.maximum = bar.maximum();
        option.sliderPosition = bar.sliderPosition();
        option.sliderValue = bar.value();
        option.singleStep = bar.singleStep();
        option.pageStep = bar.pageStep();
        const QRect rect = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, part, &bar);
        return QRect(bar.mapTo(window_, rect.topLeft()), rect.size());
    }

    // Handles events for a while, as the program's loop would.
    static void Settle(int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    // Each box that opens is looked at once it has had the time to paint, and closed with OK.
    void LookAtTheBox() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            boxTicks_ = 0;
            return;
        }
        if (++boxTicks_ < 5) {
            return;
        }
        boxTicks_ = 0;
        boxes.push_back(box->text().toStdString());
        if (Blank(Shown(*box))) {
            blankBoxes.push_back(box->text().toStdString());
        }
        box->button(QMessageBox::Ok)->click();
    }

    void Act(Moment moment) {
        switch (moment) {
        case Moment::Click:
            ClickImage({200, 200});
            break;
        case Moment::ThumbDrag: {
            QPoint at = ScrollBarPart(QStyle::SC_ScrollBarSlider).center();
            QTest::mousePress(window_->windowHandle(), Qt::LeftButton, {}, at);
            for (int i = 0; i < 20; ++i) {
                at += QPoint(10, 0);
                QTest::mouseMove(window_->windowHandle(), at);
                QCoreApplication::processEvents();
            }
            QTest::mouseRelease(window_->windowHandle(), Qt::LeftButton, {}, at);
            // Off the scroll bar, whose thumb shows the pointer over it.
            QTest::mouseMove(window_->windowHandle(),
                             ui::qt::WidgetOf(Form1->img)->mapTo(window_, QPoint(10, 10)));
            break;
        }
        case Moment::Resize:
            window_->resize(3000, 3000);
            Settle(100);
            window_->resize(10000, 10000);
            break;
        case Moment::Paint:
            QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {},
                              ScrollBarPart(QStyle::SC_ScrollBarAddLine).center());
            window_->repaint();
            break;
        case Moment::ErrorBox:
            ClickCentre(Form1->btnClear);
            ClickCentre(Form1->btnConnect);
            break;
        }
    }

    // Whether the window shows what its controls would paint now: its picture as shown, against
    // one painted afresh.
    bool ShowsWhatItHolds() {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000) {
            Settle(50);
            const QImage shown = Shown(*window_);
            const QImage fresh = window_->grab().toImage();
            if (!shown.isNull() && shown.convertToFormat(QImage::Format_RGB32) ==
                                       fresh.convertToFormat(QImage::Format_RGB32)) {
                return true;
            }
        }
        return false;
    }

    static int Rows(const ui::TListBox* list) {
        return static_cast<QAbstractItemView*>(ui::qt::WidgetOf(list))->model()->rowCount();
    }

    FailingAllocator allocator_;
    std::unique_ptr<ui::TApplication> application_;
    QWidget* window_ = nullptr;
    QTimer watcher_;
    int boxTicks_ = 0;
    std::vector<std::string> boxes;
    std::vector<std::string> blankBoxes;
};

TEST_P(ExhaustedWindow, TheProgramGoesOnAndShowsItsColumnsOnceMemoryIsBack) {
    const Case& c = GetParam();
    const QSize size = window_->size();
    AddPoints(c.points);
    const int before = Form1->lbX->Items()->Count();

    messages = 0;
    const QtMessageHandler previous = qInstallMessageHandler(&CountMessage);
    allocator_.failAbove(c.above);
    Act(c.moment);
    // Long enough for every box to open and close, and for what waits for memory to try again.
    Settle(800);
    allocator_.stop();
    qInstallMessageHandler(previous);

    EXPECT_EQ(blankBoxes, std::vector<std::string>{}) << "a box opened unpainted";
    // Where a new picture was needed (each resize's, or a box's) and memory was too short for the
    // room a paint takes, the box said so.
    if (c.moment == Moment::Resize || c.above < (std::size_t{1} << 20)) {
        EXPECT_NE(std::find(boxes.begin(), boxes.end(), "Out of memory."), boxes.end())
            << "memory ran out, and no box said so";
    }
    if (c.moment == Moment::ErrorBox) {
        EXPECT_FALSE(boxes.empty()) << "Connect with no points showed no box";
    }
    EXPECT_LE(messages.load(), 40) << "Qt's log filled while memory ran out";

    if (c.moment == Moment::Resize) {
        window_->resize(size);
    }
    // With no input since memory came back.
    EXPECT_TRUE(ShowsWhatItHolds()) << "the window does not show what its controls hold";
    const int count = Form1->lbX->Items()->Count();
    EXPECT_EQ(Form1->lbY->Items()->Count(), count);
    EXPECT_EQ(Rows(Form1->lbX), count);
    EXPECT_EQ(Rows(Form1->lbY), count);
    if (c.moment == Moment::Click) {
        // The click added its point, or memory ran out and it added none.
        EXPECT_TRUE(count == before || count == before + 1) << count;
    }

    // And the program goes on: a click adds its point and shows it.
    ClickImage({150, 250});
    EXPECT_EQ(Form1->lbX->Items()->Count(), count + 1);
    EXPECT_TRUE(ShowsWhatItHolds());
    EXPECT_EQ(Rows(Form1->lbX), count + 1);
}

// Where even the box set aside for memory running out cannot be shown (it is open already, and a
// box never opens inside another), one line on stderr says so, once however often it is asked
// for, and the program goes on; once that box has shown again, the line may come again.
TEST_F(ExhaustedWindow, WhereNoBoxCanOpenOneLineSaysSoOnce) {
    const std::string errors = testing::TempDir() + "exhausted-window-stderr";
    const int saved = ::dup(STDERR_FILENO);
    const int file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(file, 0);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
    const std::string caption = ui::Application->Title();
    int asked = 0;
    watcher_.stop();
    QTimer inside;
    QObject::connect(&inside, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        // Twice while the box is open: neither can open a box of its own.
        ui::ShowErrorBox(caption, "Out of memory.", ui::Application->MainForm());
        ui::ShowErrorBox(caption, "List index out of bounds (0)", ui::Application->MainForm());
        ++asked;
        box->button(QMessageBox::Ok)->click();
    });
    inside.start(20);
    for (int round = 0; round < 2; ++round) {
        allocator_.failAbove(4096);
        ClickCentre(Form1->btnConnect);
        Settle(500);
        allocator_.stop();
        Settle(300);
    }
    inside.stop();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);

    // A box, or more than one, opened in each round.
    EXPECT_GE(asked, 2);
    std::vector<std::string> lines;
    std::ifstream said(errors);
    for (std::string line; std::getline(said, line);) {
        if (line.find("out of memory") != std::string::npos) {
            lines.push_back(line);
        }
    }
    // One line while each box was open, for the two boxes asked for meanwhile.
    EXPECT_EQ(lines,
              (std::vector<std::string>(
                  static_cast<std::size_t>(asked),
                  "exhausted_window_test: out of memory: the error box could not be shown")));
    ClickImage({150, 250});
    EXPECT_EQ(Form1->lbX->Items()->Count(), 1);
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Moments, ExhaustedWindow,
    testing::Values(Case{"Above4KiB_Click", 4096, Moment::Click, 3},
                    Case{"Above4KiB_ThumbDrag", 4096, Moment::ThumbDrag, 3},
                    Case{"Above4KiB_Resize", 4096, Moment::Resize, 3},
                    Case{"Above4KiB_Paint", 4096, Moment::Paint, 3},
                    Case{"Above4KiB_ErrorBox", 4096, Moment::ErrorBox, 3},
                    Case{"Above64KiB_Click", 65536, Moment::Click, 3},
                    Case{"Above64KiB_Resize", 65536, Moment::Resize, 3},
                    Case{"Above64KiB_ErrorBox", 65536, Moment::ErrorBox, 3},
                    Case{"Above1MiB_Click", 1 << 20, Moment::Click, 3},
                    Case{"Above1MiB_Resize", 1 << 20, Moment::Resize, 3},
                    Case{"Above1MiB_ErrorBox", 1 << 20, Moment::ErrorBox, 3},
                    Case{"ManyPoints_Above4KiB_Click", 4096, Moment::Click, kManyPoints},
                    Case{"ManyPoints_Above4KiB_ThumbDrag", 4096, Moment::ThumbDrag, kManyPoints},
                    Case{"ManyPoints_Above4KiB_Resize", 4096, Moment::Resize, kManyPoints},
                    Case{"ManyPoints_Above4KiB_Paint", 4096, Moment::Paint, kManyPoints},
                    Case{"ManyPoints_Above4KiB_ErrorBox", 4096, Moment::ErrorBox, kManyPoints},
                    Case{"ManyPoints_Above64KiB_Click", 65536, Moment::Click, kManyPoints},
                    Case{"ManyPoints_Above64KiB_ThumbDrag", 65536, Moment::ThumbDrag, kManyPoints},
                    Case{"ManyPoints_Above64KiB_Resize", 65536, Moment::Resize, kManyPoints},
                    Case{"ManyPoints_Above64KiB_Paint", 65536, Moment::Paint, kManyPoints},
                    Case{"ManyPoints_Above64KiB_ErrorBox", 65536, Moment::ErrorBox, kManyPoints},
                    Case{"ManyPoints_Above1MiB_Click", 1 << 20, Moment::Click, kManyPoints},
                    Case{"ManyPoints_Above1MiB_ThumbDrag", 1 << 20, Moment::ThumbDrag, kManyPoints},
                    Case{"ManyPoints_Above1MiB_Resize", 1 << 20, Moment::Resize, kManyPoints},
                    Case{"ManyPoints_Above1MiB_Paint", 1 << 20, Moment::Paint, kManyPoints},
                    Case{"ManyPoints_Above1MiB_ErrorBox", 1 << 20, Moment::ErrorBox, kManyPoints}),
    CaseName);

} // namespace

int main(int argc, char** argv) {
    // The allocator stands in front of the C library's only when it is loaded first: the test
    // starts itself again with it preloaded.
    if (!FailingAllocator::Find() && std::getenv("LD_PRELOAD") == nullptr) {
        ::setenv("LD_PRELOAD", FAILING_ALLOCATOR, 1);
        ::execv("/proc/self/exe", argv);
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    testing::InitGoogleTest(&argc, argv);
    ui::qt::GuardedApplication application(argc, argv);
    // As the program starts: every drawing thread is there before memory runs out.
    if (!ui::qt::StartDrawingThreads()) {
        return 3;
    }
    ui::qt::DeliverEventsInOrder();
    return RUN_ALL_TESTS();
}
