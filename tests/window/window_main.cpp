// Runs the window tests inside one QApplication. They draw on Qt's offscreen platform unless
// another one is asked for.
#include "QtApplication.h"
#include "Window.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    // Events are delivered as the program has them delivered.
    ui::qt::DeliverEventsInOrder();
    return RUN_ALL_TESTS();
}
