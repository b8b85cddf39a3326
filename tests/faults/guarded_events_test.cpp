// The program's application object on Qt's offscreen platform: an exception that escapes the
// handling of one event ends that event alone and shows in the error box, and an allocation
// failure says so, whichever way it reaches the box; a signal that comes while the window paints
// ends the loop once the paint is out, without a word from Qt.
#include "Application.h"
#include "ErrorBox.h"
#include "FramePacer.h"
#include "QtApplication.h"
#include "QtTesting.h"
#include "uMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QObject>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// An object whose every event of one kind throws what it is given.
class Thrower : public QObject {
public:
    explicit Thrower(std::function<void()> when) : when_(std::move(when)) {}
    int handled = 0;

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            ++handled;
            when_();
            return true;
        }
        return QObject::event(event);
    }

private:
    std::function<void()> when_;
};

class GuardedEvents : public testing::Test {
protected:
    void SetUp() override {
        application_ = std::make_unique<ui::TApplication>(nullptr);
        ui::Application = application_.get();
        previous_ = ui::SetErrorBoxHandler(
            [this](const std::string&, const std::string& text) { boxes.push_back(text); });
    }
    void TearDown() override {
        ui::SetErrorBoxHandler(previous_);
        ui::Application = nullptr;
        application_.reset();
    }

    // Sends one event to an object that throws on it, then lets the loop show what was queued.
    bool SendThrowing(const std::function<void()>& when) {
        Thrower thrower(when);
        QEvent event(QEvent::User);
        const bool handled = QCoreApplication::sendEvent(&thrower, &event);
        QCoreApplication::processEvents();
        EXPECT_EQ(thrower.handled, 1);
        return handled;
    }

    std::vector<std::string> boxes;

private:
    std::unique_ptr<ui::TApplication> application_;
    ui::TErrorBoxHandler previous_;
};

TEST_F(GuardedEvents, AnEscapingExceptionShowsInTheBoxAndTheLoopGoesOn) {
    struct Case {
        std::function<void()> thrown;
        std::string text;
    };
    const std::vector<Case> cases = {
        {[] { throw std::bad_alloc(); }, "Out of memory."},
        {[] { throw ui::Exception("List index out of bounds (0)"); },
         "List index out of bounds (0)"},
        {[] { throw std::runtime_error("not one of the layer's"); }, ""},
    };
    for (const Case& c : cases) {
        boxes.clear();
        EXPECT_FALSE(SendThrowing(c.thrown)) << c.text;
        EXPECT_EQ(boxes, std::vector<std::string>{c.text});
    }
    // The loop still delivers events afterwards.
    Thrower quiet([] {});
    QEvent event(QEvent::User);
    EXPECT_TRUE(QCoreApplication::sendEvent(&quiet, &event));
    EXPECT_EQ(quiet.handled, 1);
}

// The entry shows what reaches it and is not an Exception as an exception without a message.
TEST_F(GuardedEvents, TheEntrysBoxForAFailedAllocationSaysOutOfMemory) {
    try {
        throw std::bad_alloc();
    } catch (...) {
        ui::Application->ShowException(ui::Exception(""));
    }
    try {
        throw 42;
    } catch (...) {
        ui::Application->ShowException(ui::Exception(""));
    }
    ui::Application->ShowException(ui::Exception(""));
    EXPECT_EQ(boxes, (std::vector<std::string>{"Out of memory.", "", ""}));
}

// Memory that runs out before the program has shown its window ends the start: one line on stderr
// and status 3, no box over a window that is not there.
TEST_F(GuardedEvents, OutOfMemoryBeforeTheWindowShowsEndsTheStartWithOneLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ui::SetErrorBoxHandler({});
    ui::Application->Initialize();
    EXPECT_EXIT(
        {
            try {
                throw std::bad_alloc();
            } catch (...) {
                ui::Application->ShowException(ui::Exception(""));
            }
        },
        testing::ExitedWithCode(3), ": out of memory: the window could not be made\n");
}

// The real box, with its icons made while the program started: the stop icon as the style draws
// it, and the picture at its own size as the window's icon.
TEST_F(GuardedEvents, TheErrorBoxShowsTheIconsMadeAtTheStart) {
    ui::SetErrorBoxHandler({});
    ui::Application->Initialize();
    QImage stop;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QSize> windowIconSizes;
    int seen = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        ++seen;
        icon = box->icon();
        stop = box->iconPixmap().toImage();
        windowIconSizes = box->windowIcon().availableSizes();
        box->button(QMessageBox::Ok)->click();
    });
    timer.start(0);
    ui::Application->ShowException(ui::Exception("List index out of bounds (0)"));
    ASSERT_EQ(seen, 1);
    EXPECT_EQ(icon, QMessageBox::Critical);
    QStyle& style = *QApplication::style();
    const int size = style.pixelMetric(QStyle::PM_MessageBoxIconSize);
    const QImage expected = style.standardIcon(QStyle::SP_MessageBoxCritical)
                                .pixmap(QSize(size, size), qApp->devicePixelRatio())
                                .toImage();
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(stop.convertToFormat(QImage::Format_ARGB32),
              expected.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(windowIconSizes, QList<QSize>{QSize(32, 32)});
}

// Raises a signal at the first paint event any widget gets once armed, as a signal that comes
// while Qt paints a window does; the widgets painted after it in the same pass still get theirs.
class SignalInAPaint : public QObject {
public:
    explicit SignalInAPaint(int signal) : signal_(signal) { qApp->installEventFilter(this); }

    bool armed = false;
    // Whether input was being delivered when the signal came: the frame paced before it.
    bool delivering = false;
    bool raised = false;
    bool raisedDuringInput = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (armed && event->type() == QEvent::Paint) {
            armed = false;
            raised = true;
            raisedDuringInput = delivering;
            std::raise(signal_);
        }
        return false;
    }

private:
    int signal_;
};

// What Qt says while it runs.
class QtWords {
public:
    QtWords() { previous_ = qInstallMessageHandler(&Keep); }
    ~QtWords() { qInstallMessageHandler(previous_); }
    QtWords(const QtWords&) = delete;
    QtWords& operator=(const QtWords&) = delete;

    static std::vector<std::string>& Said() {
        static std::vector<std::string> said;
        return said;
    }

private:
    static void Keep(QtMsgType, const QMessageLogContext&, const QString& text) {
        Said().push_back(text.toStdString());
    }
    QtMessageHandler previous_;
};

// A signal comes while Qt paints the main window: the image repainted between events, or the
// frame the pacing paints before input is handled. Ending the loop, Qt closes the window and takes
// its platform window away; the end waits until the paint under way is out, so no part of it is
// handed to a window that is not there. Qt says nothing, and the loop still ends.
TEST(SignalWhilePainting, EndsTheLoopOnceThePaintIsOutWithoutAWordFromQt) {
    enum class Paint { Repaint, FrameBeforeInput };
    ui::qt::QuitOnTerminationSignals();
    // Each frame is a refresh later than the last, so the waiting picture is always due.
    std::chrono::steady_clock::time_point now{};
    const ui::FrameClock previousClock =
        ui::SetFrameClock([&now] { return now += std::chrono::hours(1); });
    for (const Paint paint : {Paint::Repaint, Paint::FrameBeforeInput}) {
        SCOPED_TRACE(paint == Paint::Repaint ? "a repaint" : "the frame before input");
        std::vector<std::string> boxes;
        const ui::TErrorBoxHandler previousBoxes = ui::SetErrorBoxHandler(
            [&boxes](const std::string&, const std::string& text) { boxes.push_back(text); });
        auto application = std::make_unique<ui::TApplication>(nullptr);
        ui::Application = application.get();
        ui::Application->Initialize();
        ui::Application->CreateForm(Form1);
        SignalInAPaint signal(SIGTERM);
        QWidget& window = *ui::qt::WidgetOf(Form1);
        QtWords words;
        bool exposed = false;
        QTimer::singleShot(0, [&] {
            // The window shows and has painted: what follows is the one paint under test.
            for (int i = 0; i < 100 && !(exposed = window.windowHandle()->isExposed()); ++i) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            }
            QCoreApplication::processEvents();
            QtWords::Said().clear();
            signal.armed = true;
            if (paint == Paint::Repaint) {
                ui::qt::WidgetOf(Form1->img)->repaint();
                return;
            }
            ui::TCanvas* canvas = Form1->img->Picture()->Bitmap()->Canvas();
            canvas->FillRect(ui::TRect(0, 0, 10, 10));
            // The pointer moves over the image, as it does between clicks.
            const QPoint place = ui::qt::WidgetOf(Form1->img)->mapTo(&window, QPoint(5, 5));
            QMouseEvent move(QEvent::MouseMove, place, window.mapToGlobal(place), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            signal.delivering = true;
            QCoreApplication::sendEvent(window.windowHandle(), &move);
            signal.delivering = false;
        });
        // Should the signal not end the loop, this does, and the test fails below.
        QTimer watchdog;
        bool timedOut = false;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            timedOut = true;
            ui::Application->Terminate();
        });
        watchdog.start(5000);
        ui::Application->Run();
        EXPECT_TRUE(exposed);
        EXPECT_TRUE(signal.raised) << "no paint came";
        EXPECT_EQ(signal.raisedDuringInput, paint == Paint::FrameBeforeInput);
        EXPECT_FALSE(timedOut) << "the signal did not end the loop";
        EXPECT_EQ(QtWords::Said(), std::vector<std::string>{});
        EXPECT_EQ(boxes, std::vector<std::string>{});
        application.reset();
        ui::Application = nullptr;
        Form1 = nullptr;
        ui::SetErrorBoxHandler(previousBoxes);
    }
    ui::SetFrameClock(previousClock);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    testing::InitGoogleTest(&argc, argv);
    ui::qt::GuardedApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
