// Runs the window tests on the Win32 backend, all in one process: Wine starts once.
//
// Started with --show-command, the program only ends with the show command the backend read from
// how it was started; the start-up tests start it so.
#include "Win32Application.h"

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--show-command") == 0) {
        return ui::win32::StartupShowCommand();
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
