// Runs the window tests inside one application object, the program's own: what escapes the
// handling of an event is shown in the error box and the loop goes on, as in the program. They
// draw on Qt's offscreen platform unless another one is asked for.
#include "Application.h"
#include "Peers.h"
#include "QtApplication.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// Once asked to end, the event loop takes no more input until it has ended: in the program that
// is the end. A test that asks it to end (closing the main form, a signal) without running it
// to its end would leave the next test's input untaken; each test starts once a loop has run to
// its end.
class EachTestAfterALoopsEnd : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        ui::backend::Post([] { ui::backend::QuitEventLoop(); });
        ui::backend::RunEventLoop();
    }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    testing::InitGoogleTest(&argc, argv);
    ui::qt::GuardedApplication application(argc, argv);
    // Events are delivered as the program has them delivered.
    ui::qt::DeliverEventsInOrder();
    testing::UnitTest::GetInstance()->listeners().Append(new EachTestAfterALoopsEnd);
    return RUN_ALL_TESTS();
}
