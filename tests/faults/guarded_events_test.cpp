// The program's application object on Qt's offscreen platform: an exception that escapes the
// handling of one event ends that event alone and shows in the error box, and an allocation
// failure says so, whichever way it reaches the box.
#include "Application.h"
#include "ErrorBox.h"
#include "QtApplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QObject>
#include <QStyle>
#include <QTimer>
#include <gtest/gtest.h>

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

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    testing::InitGoogleTest(&argc, argv);
    ui::qt::GuardedApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
