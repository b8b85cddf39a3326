// Runs the window tests in the page the runner opened (run-window-tests.mjs), with the arguments
// it gave, and tells it how they ended.
#include <emscripten.h>
#include <gtest/gtest.h>

namespace {

// clang-format off
EM_ASYNC_JS(void, JsDone, (int status), {
    await QuorvelDriver.Request({op: "done", status: status});
});
// clang-format on

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    JsDone(status);
    return status;
}
