// The real Quorvel on a private X server, ended from outside in each way it can be: a signal, its
// window destroyed by another program, its connection cut, the server killed; while thousands of
// clicks wait in its queue, and while the server does not answer at all. It ends at once, with
// the status the manual gives and one line where a line is due, however much input waits and
// whether or not the display answers.
#include "XSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using e2e::LinesOf;

// Where the drawing area sits inside the window, and how large it is.
constexpr int ImageLeft = 129;
constexpr int ImageTop = 31;
constexpr int ImageWidth = 607;
constexpr int ImageHeight = 524;

// Long enough for an end to be seen as prompt, on a busy machine too; the queued clicks take
// many times as long to handle.
constexpr auto Promptly = 3s;

class Endings : public testing::Test {
protected:
    void SetUp() override {
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        folder_ = std::filesystem::temp_directory_path() /
                  ("quorvel-endings-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        program_.reset();
        screen_.reset();
        std::filesystem::remove_all(folder_);
    }

    std::string ErrorsPath() const { return (folder_ / "stderr").string(); }

    // The build's program, or the one QUORVEL_EXECUTABLE names, such as a package installs.
    static std::string Executable() {
        const char* named = std::getenv("QUORVEL_EXECUTABLE");
        return named != nullptr && *named != '\0' ? named : QUORVEL_PATH;
    }

    // Starts the program on a screen of its own, its stderr kept, and waits for its window.
    void Start() {
        program_.reset();
        screen_ = std::make_unique<e2e::VirtualScreen>();
        // The shell hands its place to the program at once: the process is the program's.
        program_ = std::make_unique<e2e::Program>(
            *screen_, "/bin/sh",
            std::vector<std::string>{"-c", "exec \"$0\" 2>\"$1\"", Executable(), ErrorsPath()});
        const auto window = screen_->FindWindow("Form1", 20s);
        ASSERT_TRUE(window) << "no window titled Form1 appeared";
        window_ = *window;
        const e2e::ScreenRect geometry = screen_->Geometry(window_);
        left_ = geometry.x;
        top_ = geometry.y;
        // The first paint has landed.
        ASSERT_TRUE(e2e::WaitUntil(
            [&] {
                const int x = left_ + ImageLeft;
                const int y = top_ + ImageTop;
                return screen_->Capture(x, y, 1, 1).At(x, y) == 0xFFFFFF;
            },
            10s));
    }

    // Clicks faster than the program can take them: each click adds a point and redraws the
    // whole figure, so the queue takes many seconds to handle.
    void QueueClicks(int count) const {
        std::mt19937 random(21);
        for (int i = 0; i < count; ++i) {
            screen_->QueueClick(left_ + ImageLeft + static_cast<int>(random() % ImageWidth),
                                top_ + ImageTop + static_cast<int>(random() % ImageHeight));
            if (i % 500 == 0) {
                screen_->Sync();
            }
        }
        screen_->Sync();
    }

    // What the program said on stderr, but for Qt's word on a setting of the environment the
    // test runs in, which has nothing to do with the end.
    std::vector<std::string> ProgramLines() const {
        std::vector<std::string> lines = LinesOf(ErrorsPath());
        std::erase_if(lines, [](const std::string& line) {
            return line.starts_with("QStandardPaths: XDG_RUNTIME_DIR not set");
        });
        return lines;
    }

    // Waits for the program to end, Promptly at most; its status, or nothing if it did not end
    // in time. The time it took is recorded.
    std::optional<int> EndsPromptly() {
        const auto from = std::chrono::steady_clock::now();
        const std::optional<int> status = program_->WaitForExit(Promptly);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - from);
        RecordProperty("ended_after_ms", std::to_string(took.count()));
        std::cout << "  ended after " << took.count() << " ms\n";
        return status;
    }

    std::filesystem::path folder_;
    std::unique_ptr<e2e::VirtualScreen> screen_;
    std::unique_ptr<e2e::Program> program_;
    e2e::WindowId window_ = 0;
    int left_ = 0;
    int top_ = 0;
};

enum class Way { Signal, DestroyWindow, KillClient, KillServer };

struct Ending {
    const char* name;
    Way way;
    int signal;
    int status;
    // The one line the program says, or none.
    std::optional<std::string> line;
};

// Every way to end the program from outside, each while 20,000 clicks wait.
TEST_F(Endings, EveryEndComesAtOnceWhateverInputIsQueued) {
    const std::string closed = "Quorvel: the display closed the connection; the window is gone";
    const Ending endings[] = {
        {"SIGTERM", Way::Signal, SIGTERM, 0, std::nullopt},
        {"SIGINT", Way::Signal, SIGINT, 0, std::nullopt},
        {"SIGHUP", Way::Signal, SIGHUP, 0, std::nullopt},
        {"window destroyed", Way::DestroyWindow, 0, 0,
         "Quorvel: another program destroyed the window"},
        {"connection killed", Way::KillClient, 0, 0, closed},
        {"server killed", Way::KillServer, 0, 0, closed},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        ASSERT_NO_FATAL_FAILURE(Start());
        QueueClicks(20000);
        ASSERT_TRUE(program_->Running());
        switch (ending.way) {
        case Way::Signal:
            ASSERT_EQ(::kill(program_->Pid(), ending.signal), 0);
            break;
        case Way::DestroyWindow:
            screen_->DestroyWindow(window_);
            break;
        case Way::KillClient:
            screen_->KillClient(window_);
            break;
        case Way::KillServer:
            screen_->KillServer();
            break;
        }
        const std::optional<int> status = EndsPromptly();
        if (!status) {
            std::string said;
            for (const std::string& line : ProgramLines()) {
                said += "\n  " + line;
            }
            ADD_FAILURE() << "the program "
                          << (program_->Running() ? "was still handling its queue"
                                                  : "was ended by signal " +
                                                        std::to_string(program_->EndingSignal()))
                          << "; it said:" << said;
            continue;
        }
        EXPECT_EQ(*status, ending.status);
        EXPECT_EQ(ProgramLines(), ending.line ? std::vector<std::string>{*ending.line}
                                              : std::vector<std::string>{});
    }
}

// The server is held stopped, as a debugger or a suspended desktop holds it: whatever waits on
// it waits for ever, the program's own way out among them. A signal still ends the program, at
// once and with the status a signal's end has.
TEST_F(Endings, ASignalEndsTheProgramWhileTheServerDoesNotAnswer) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        ASSERT_NO_FATAL_FAILURE(Start());
        screen_->StopServer();
        ASSERT_EQ(::kill(program_->Pid(), signal), 0);
        const std::optional<int> status = EndsPromptly();
        screen_->ContinueServer();
        EXPECT_TRUE(status) << "the program waited on the stopped server";
        if (!status) {
            continue;
        }
        EXPECT_EQ(*status, 0);
        EXPECT_EQ(ProgramLines(), std::vector<std::string>{});
    }
}

// The compositor the program shows its window through on Wayland dies: the program ends with
// the status of a display connection that failed, and one line of its own, where Qt's word would
// end it with the status of no display at all, at times saying it twice.
TEST_F(Endings, ACompositorThatDiesEndsTheProgramWithOneLine) {
    constexpr int Width = 1000;
    constexpr int Height = 800;
    constexpr const char* Socket = "quorvel-endings";
    screen_ = std::make_unique<e2e::VirtualScreen>();
    char pattern[] = "/tmp/quorvel-endings-wayland-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string runtime = pattern;
    // Weston as an X11 client of the screen, its output one X window at the top left, and what it
    // says about itself out of the way.
    auto weston = std::make_unique<e2e::Program>(
        *screen_, "/bin/sh",
        std::vector<std::string>{
            "-c", "exec \"$0\" \"$@\" >/dev/null 2>&1", WESTON_PATH, "--backend=x11-backend.so",
            "--no-config", "--socket=" + std::string(Socket), "--width=" + std::to_string(Width),
            "--height=" + std::to_string(Height), "--idle-time=0"},
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime});
    ASSERT_TRUE(
        e2e::WaitUntil([&] { return std::filesystem::exists(runtime + "/" + Socket); }, 20s))
        << "Weston did not start";
    program_ = std::make_unique<e2e::Program>(
        *screen_, "/bin/sh",
        std::vector<std::string>{"-c", "exec \"$0\" 2>\"$1\"", Executable(), ErrorsPath()},
        std::vector<std::string>{"QT_QPA_PLATFORM=wayland",
                                 "WAYLAND_DISPLAY=" + std::string(Socket),
                                 "XDG_RUNTIME_DIR=" + runtime});
    // The program's window is up once its drawing area shows: a white stretch as long as no
    // other part of the desktop has.
    const auto shown = [&] {
        const e2e::Screenshot output = screen_->Capture(0, 0, Width, Height);
        for (int y = 0; y < Height; y += 8) {
            int run = 0;
            for (int x = 0; x < Width; ++x) {
                run = output.At(x, y) == 0xFFFFFF ? run + 1 : 0;
                if (run >= 500) {
                    return true;
                }
            }
        }
        return false;
    };
    const bool up = e2e::WaitUntil(shown, 30s, 100ms);
    EXPECT_TRUE(up) << "the program's window did not show";
    if (up) {
        ASSERT_EQ(::kill(weston->Pid(), SIGKILL), 0);
        const std::optional<int> status = EndsPromptly();
        EXPECT_TRUE(status) << "the program " << (program_->Running() ? "did not end" : "crashed");
        if (status) {
            EXPECT_EQ(*status, 2);
            EXPECT_EQ(ProgramLines(),
                      std::vector<std::string>{"Quorvel: the connection to the display failed: "
                                               "the Wayland compositor went away"});
        }
    }
    program_.reset();
    weston.reset();
    std::filesystem::remove_all(runtime);
}

} // namespace
