// The real Quorvel on a private X server while memory runs out: the failing allocator is preloaded
// and armed at chosen moments, the program is driven with real input, and what it shows, what it
// says on stderr and how it ends are read back. It stays usable with every point it had, or ends
// with one line and a status other than 0; it never hangs and never crashes.
#include "XSession.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using e2e::LinesOf;

constexpr std::uint32_t Black = 0x000000;
constexpr std::uint32_t White = 0xFFFFFF;

// Where the drawing area and the buttons sit inside the window.
constexpr int ImageLeft = 129;
constexpr int ImageTop = 31;
constexpr int ClearX = 129 + 5 + 26;
constexpr int ConnectX = 129 + 61 + 26;
constexpr int ButtonY = 5 + 11;

// Requests above this fail once armed: the ones the C library serves with fresh mappings of their
// own, the first to fail when the address space runs out.
constexpr const char* LargeRequest = "FAILING_ALLOCATOR_ABOVE=65536";

struct ImagePoint {
    int x;
    int y;
};

class OutOfMemory : public testing::Test {
protected:
    void SetUp() override {
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        folder_ = std::filesystem::temp_directory_path() /
                  ("quorvel-faults-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::create_directories(folder_);
        screen_ = std::make_unique<e2e::VirtualScreen>();
    }
    void TearDown() override {
        program_.reset();
        screen_.reset();
        std::filesystem::remove_all(folder_);
    }

    std::string ErrorsPath() const { return (folder_ / "stderr").string(); }
    std::string FailuresPath() const { return (folder_ / "failures").string(); }

    // Starts the program with the failing allocator and these settings of it, its stderr kept.
    void Launch(const std::vector<std::string>& settings) {
        std::vector<std::string> environment(2);
        environment[0].append("LD_PRELOAD=").append(FAILING_ALLOCATOR);
        environment[1].append("FAILING_ALLOCATOR_LOG=").append(FailuresPath());
        environment.insert(environment.end(), settings.begin(), settings.end());
        // The shell hands its place to the program at once: the process is the program's.
        program_ = std::make_unique<e2e::Program>(
            *screen_, "/bin/sh",
            std::vector<std::string>{"-c", "exec \"$0\" 2>\"$1\"", QUORVEL_PATH, ErrorsPath()},
            environment);
    }

    // Starts the program and waits for its window and the window's first paint.
    void Start(const std::vector<std::string>& settings) {
        Launch(settings);
        const auto window = screen_->FindWindow("Form1", 20s);
        ASSERT_TRUE(window) << "no window titled Form1 appeared";
        window_ = *window;
        Locate();
        ASSERT_TRUE(LinesShow({}));
    }

    void Locate() {
        const e2e::ScreenRect geometry = screen_->Geometry(window_);
        left_ = geometry.x;
        top_ = geometry.y;
        width_ = geometry.width;
        height_ = geometry.height;
    }

    // The program ended at start, with status 3 and this line its only one.
    void ExpectEndedAtStartWith(const std::string& line) {
        const std::optional<int> status = program_->WaitForExit(20s);
        ASSERT_TRUE(status) << "the program neither ended nor showed a window; it hangs";
        EXPECT_EQ(*status, 3);
        const std::vector<std::string> lines = LinesOf(ErrorsPath());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), line);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.starts_with("Quorvel"); }),
                  1);
    }

    // Sends the allocator a signal and waits until the program has taken it.
    void Signal(int signal) const {
        ASSERT_EQ(::kill(program_->Pid(), signal), 0);
        const std::string status = "/proc/" + std::to_string(program_->Pid()) + "/status";
        ASSERT_TRUE(e2e::WaitUntil(
            [&] {
                std::ifstream file(status);
                for (std::string line; std::getline(file, line);) {
                    if (line.starts_with("ShdPnd:") || line.starts_with("SigPnd:")) {
                        if (std::strtoull(line.c_str() + 7, nullptr, 16) != 0) {
                            return false;
                        }
                    }
                }
                return true;
            },
            5s));
    }
    void Arm() const { Signal(SIGUSR1); }
    void Disarm() const { Signal(SIGUSR2); }

    // Moves and sizes the window and waits until the server has it so.
    void Resize(int width, int height) {
        screen_->QueueMoveResize(window_, 0, 0, width, height);
        screen_->Sync();
        ASSERT_TRUE(e2e::WaitUntil(
            [&] {
                const e2e::ScreenRect geometry = screen_->Geometry(window_);
                return geometry.width == width && geometry.height == height;
            },
            5s));
        Locate();
    }

    void ClickImage(ImagePoint p) const {
        screen_->Click(left_ + ImageLeft + p.x, top_ + ImageTop + p.y);
    }
    void ClickButton(int x) const { screen_->Click(left_ + x, top_ + ButtonY); }

    // A stretch of the drawing area that a line crosses: the turning moves a clicked point by a
    // pixel or so even at 0 degrees, so a line is looked for across the stretch, not at a pixel.
    struct Crossing {
        ImagePoint from;
        ImagePoint to;
    };

    // Waits until a line crosses every listed stretch and the picture's corner is white.
    ::testing::AssertionResult LinesShow(const std::vector<Crossing>& crossings,
                                         std::chrono::milliseconds timeout = 10s) const {
        std::string missing;
        const bool shown = e2e::WaitUntil(
            [&] {
                const int x = left_ + ImageLeft;
                const int y = top_ + ImageTop;
                if (screen_->Capture(x, y, 1, 1).At(x, y) != White) {
                    missing = "the picture's corner is not white";
                    return false;
                }
                for (const Crossing& c : crossings) {
                    const e2e::Screenshot shot = screen_->Capture(
                        x + c.from.x, y + c.from.y, c.to.x - c.from.x + 1, c.to.y - c.from.y + 1);
                    if (std::find(shot.pixels.begin(), shot.pixels.end(), Black) ==
                        shot.pixels.end()) {
                        missing = "no line from (" + std::to_string(c.from.x) + ", " +
                                  std::to_string(c.from.y) + ") to (" + std::to_string(c.to.x) +
                                  ", " + std::to_string(c.to.y) + ")";
                        return false;
                    }
                }
                return true;
            },
            timeout);
        if (shown) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << missing;
    }

    // The lines of the points these cases click: (100, 100), (300, 100), (300, 300), (100, 300).
    static constexpr Crossing FirstLine{{200, 90}, {200, 110}};
    static constexpr Crossing SecondLine{{290, 200}, {310, 200}};
    static constexpr Crossing ThirdLine{{200, 290}, {200, 310}};

    // The two points every case starts with: a line along y = 100.
    void AddTwoPoints() {
        ClickImage({100, 100});
        ClickImage({300, 100});
        ASSERT_TRUE(LinesShow({FirstLine}));
    }

    // A third point still adds its line, and the first line is still there.
    void ExpectAllPointsAndANewOne() {
        ClickImage({300, 300});
        EXPECT_TRUE(LinesShow({FirstLine, SecondLine}));
        EXPECT_TRUE(program_->Running());
    }

    std::filesystem::path folder_;
    std::unique_ptr<e2e::VirtualScreen> screen_;
    std::unique_ptr<e2e::Program> program_;
    e2e::WindowId window_ = 0;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
};

// No thread can be started from the first moment: Qt's painting would wait for ever on the
// threads it splits its fills over, and the end of the program on the thread pool.
TEST_F(OutOfMemory, WithoutThreadsTheProgramEndsWithOneLine) {
    Launch({"FAILING_ALLOCATOR_THREADS=1", "FAILING_ALLOCATOR_ARMED=1"});
    ExpectEndedAtStartWith(
        "Quorvel: out of memory: the threads that paint the window could not start");
    EXPECT_FALSE(LinesOf(FailuresPath()).empty());
}

// The drawing threads start, but the one Qt's link to screen readers talks from does not, the
// last the program makes as it starts: Qt would wait for it for ever before the window shows.
TEST_F(OutOfMemory, WithoutTheScreenReadersThreadTheProgramEndsWithOneLine) {
    // How many threads the program makes as it starts, on this machine: those running once its
    // window is up, the main thread aside.
    ASSERT_NO_FATAL_FAILURE(Start({}));
    const auto tasks = std::distance(
        std::filesystem::directory_iterator("/proc/" + std::to_string(program_->Pid()) + "/task"),
        std::filesystem::directory_iterator());
    program_.reset();
    const std::string last = std::to_string(tasks - 1);
    Launch({"FAILING_ALLOCATOR_THREADS_FROM=" + last});
    ExpectEndedAtStartWith(
        "Quorvel: out of memory: the thread that speaks to screen readers could not start");
    EXPECT_EQ(LinesOf(FailuresPath()), std::vector<std::string>{"thread " + last});
}

// Starts under a limit on the address space (ulimit -v), at limits spread from where the program's
// libraries just load to well above what it needs: each shows its window, painted, or ends with
// status 3 and exactly one line, its own; none ends by a signal or hangs. Qt's own word on a
// missing XDG_RUNTIME_DIR, printed as any start goes on, must not be a second line of a start
// that ends. Eight start at a time, each on a screen of its own.
TEST(StartsUnderAMemoryLimit, ShowTheWindowOrEndWithStatusThreeAndOneLine) {
    // Below some 76 MiB the system's loader cannot map the program's libraries and says so itself,
    // with status 127, before the program runs.
    constexpr int kLowestMiB = 80;
    constexpr int kHighestMiB = 420;
    constexpr int kStarts = 40;
    constexpr int kAtOnce = 8;
    const auto folder =
        std::filesystem::temp_directory_path() / ("quorvel-limits-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<std::unique_ptr<e2e::VirtualScreen>> screens;
    for (int i = 0; i < kAtOnce; ++i) {
        screens.push_back(std::make_unique<e2e::VirtualScreen>());
    }
    struct Start {
        int mib = 0;
        std::string errors;
        std::unique_ptr<e2e::Program> program;
        bool shown = false;
    };
    int shown = 0;
    int ended = 0;
    for (int first = 0; first < kStarts; first += kAtOnce) {
        std::vector<Start> starts;
        for (int slot = 0; slot < kAtOnce && first + slot < kStarts; ++slot) {
            Start start;
            start.mib = kLowestMiB + (kHighestMiB - kLowestMiB) * (first + slot) / (kStarts - 1);
            start.errors = (folder / ("stderr-" + std::to_string(start.mib))).string();
            start.program = std::make_unique<e2e::Program>(
                *screens[slot], "/bin/sh",
                std::vector<std::string>{
                    "-c", "ulimit -v \"$2\" && exec env -u XDG_RUNTIME_DIR \"$0\" 2>\"$1\"",
                    QUORVEL_PATH, start.errors, std::to_string(start.mib * 1024)});
            starts.push_back(std::move(start));
        }
        // Each start either ends or shows its window with the drawing area painted white.
        const auto settled = [&](std::size_t slot) {
            Start& start = starts[slot];
            if (start.shown || !start.program->Running()) {
                return true;
            }
            const auto window = screens[slot]->FindWindow("Form1", 0ms);
            if (!window) {
                return false;
            }
            const e2e::ScreenRect at = screens[slot]->Geometry(*window);
            const int x = at.x + ImageLeft + 1;
            const int y = at.y + ImageTop + 1;
            start.shown = screens[slot]->Capture(x, y, 1, 1).At(x, y) == White;
            return start.shown;
        };
        e2e::WaitUntil(
            [&] {
                bool all = true;
                for (std::size_t slot = 0; slot < starts.size(); ++slot) {
                    all = settled(slot) && all;
                }
                return all;
            },
            60s, 50ms);
        for (std::size_t slot = 0; slot < starts.size(); ++slot) {
            Start& start = starts[slot];
            SCOPED_TRACE("ulimit -v of " + std::to_string(start.mib) + " MiB");
            const std::vector<std::string> lines = LinesOf(start.errors);
            std::string said;
            for (const std::string& line : lines) {
                said += "\n  " + line;
            }
            if (start.shown) {
                ++shown;
                ASSERT_EQ(::kill(start.program->Pid(), SIGTERM), 0);
                const std::optional<int> status = start.program->WaitForExit(20s);
                EXPECT_EQ(status, std::optional<int>(0))
                    << "the window showed, but the program did not end with 0 when asked to; it "
                    << (start.program->Running() ? "hangs" : "ended by a signal") << said;
                continue;
            }
            ASSERT_FALSE(start.program->Running())
                << "the program neither showed its window nor ended; it hangs" << said;
            ++ended;
            const std::optional<int> status = start.program->WaitForExit(0ms);
            ASSERT_TRUE(status) << "the program ended by a signal" << said;
            EXPECT_EQ(*status, 3) << said;
            ASSERT_EQ(lines.size(), 1u) << said;
            EXPECT_TRUE(lines.front().starts_with("Quorvel: out of memory: ")) << said;
        }
    }
    // The range reaches both ways out: some limits too low to start, some high enough to show.
    EXPECT_GT(shown, 0);
    EXPECT_GT(ended, 0);
    RecordProperty("shown", shown);
    RecordProperty("ended", ended);
    std::filesystem::remove_all(folder);
}

// Threads stop starting while the program runs: every paint, of the whole window and of the
// turned figure, is done with the threads it already has.
TEST_F(OutOfMemory, PaintingGoesOnWhenNoThreadCanStart) {
    ASSERT_NO_FATAL_FAILURE(Start({"FAILING_ALLOCATOR_THREADS=1"}));
    ASSERT_NO_FATAL_FAILURE(AddTwoPoints());
    Arm();
    ASSERT_NO_FATAL_FAILURE(Resize(1200, 1000));
    ASSERT_NO_FATAL_FAILURE(Resize(width_ - 200, height_ - 200));
    ExpectAllPointsAndANewOne();
    EXPECT_EQ(LinesOf(FailuresPath()), std::vector<std::string>{})
        << "the program asked for a new thread while it ran";
}

// The window grows while large requests fail: its picture cannot be held, which the error box
// says, but the program goes on, keeps its points, and shows them again once memory is back.
TEST_F(OutOfMemory, ResizeWhileLargeRequestsFail) {
    ASSERT_NO_FATAL_FAILURE(Start({LargeRequest}));
    const int width = width_;
    const int height = height_;
    ASSERT_NO_FATAL_FAILURE(AddTwoPoints());
    Arm();
    ASSERT_NO_FATAL_FAILURE(Resize(1200, 1000));
    ASSERT_NO_FATAL_FAILURE(Resize(1100, 900));
    // The box takes the keyboard and the mouse from the window, as a modal box does; once it is
    // closed, the window takes clicks again while memory is still short.
    ASSERT_TRUE(screen_->FindWindow("Quorvel", 10s)) << "no Out of memory box";
    screen_->Key(XK_Return);
    ASSERT_TRUE(e2e::WaitUntil([&] { return !screen_->FindWindow("Quorvel", 0ms); }, 10s));
    ClickImage({300, 300});
    screen_->Sync();
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(program_->Running());
    EXPECT_FALSE(LinesOf(FailuresPath()).empty()) << "nothing failed: the case shows nothing";
    Disarm();
    ASSERT_NO_FATAL_FAILURE(Resize(width, height));
    // The point clicked while memory was short is there too.
    EXPECT_TRUE(LinesShow({FirstLine, SecondLine}));
    ClickImage({100, 300});
    EXPECT_TRUE(LinesShow({FirstLine, SecondLine, ThirdLine}));
    EXPECT_TRUE(program_->Running());
}

// One request fails while the window is resized, the first or one of the next few the program
// makes: whatever it was for, the resize ends there, an error box may say "Out of memory", and
// the program goes on with every point. Where the request was the display connection's own, the
// program ends instead, with one line saying so and a status other than 0. On a busy machine
// that end may come a while after the failure, so the case follows the program until it has
// either gone on or ended.
TEST_F(OutOfMemory, ARequestFailingInAResizeEndsThatResizeAlone) {
    for (const int nth : {2, 3, 4, 5, 6}) {
        SCOPED_TRACE("request " + std::to_string(nth));
        ASSERT_NO_FATAL_FAILURE(Start({"FAILING_ALLOCATOR_NTH=" + std::to_string(nth)}));
        ASSERT_NO_FATAL_FAILURE(AddTwoPoints());
        Arm();
        screen_->QueueMoveResize(window_, 0, 0, width_ + 200, height_ + 100);
        screen_->Sync();
        ASSERT_TRUE(e2e::WaitUntil([&] { return !LinesOf(FailuresPath()).empty(); }, 5s))
            << "nothing failed: the case shows nothing";
        SCOPED_TRACE("failed: " + LinesOf(FailuresPath()).front());

        // Disarms the allocator unless the program has ended; whether it still runs.
        const auto disarmed = [&] {
            return program_->Running() && ::kill(program_->Pid(), SIGUSR2) == 0;
        };
        // Closes the error box, if one is open; whether the program still runs.
        const auto closeTheBox = [&] {
            if (screen_->FindWindow("Quorvel", 0ms)) {
                screen_->Key(XK_Return);
                e2e::WaitUntil(
                    [&] { return !program_->Running() || !screen_->FindWindow("Quorvel", 0ms); },
                    10s);
            }
            return program_->Running();
        };
        // What the window showed when the program did not go on.
        std::string shown;
        // Whether the program went on: any error box closed, the first line still there and a
        // new point adding its line. The box may open only after the click, which it then takes
        // from the window as a modal box does; the point is clicked again once it is closed.
        const auto wentOn = [&] {
            if (!disarmed()) {
                return false;
            }
            screen_->FindWindow("Quorvel", 500ms);
            if (!closeTheBox()) {
                return false;
            }
            Locate();
            ClickImage({300, 300});
            e2e::WaitUntil(
                [&] {
                    return !program_->Running() || screen_->FindWindow("Quorvel", 0ms) ||
                           LinesShow({FirstLine, SecondLine}, 0ms);
                },
                10s);
            if (screen_->FindWindow("Quorvel", 0ms)) {
                if (!closeTheBox()) {
                    return false;
                }
                ClickImage({300, 300});
            }
            const ::testing::AssertionResult lines = LinesShow({FirstLine, SecondLine});
            if (!lines) {
                shown = lines.message();
            }
            return lines && program_->Running();
        };
        if (!wentOn()) {
            // Then it ended, with one line and a status other than 0.
            const std::optional<int> status = program_->WaitForExit(10s);
            const std::vector<std::string> lines = LinesOf(ErrorsPath());
            std::string said;
            for (const std::string& line : lines) {
                said += "\n  " + line;
            }
            ASSERT_TRUE(status) << "the program neither went on nor ended with a status; it "
                                << (program_->Running() ? "hangs" : "crashed")
                                << "; what it shows: " << shown << "; it said:" << said;
            EXPECT_NE(*status, 0) << said;
            EXPECT_EQ(std::count_if(
                          lines.begin(), lines.end(),
                          [](const std::string& line) { return line.starts_with("Quorvel: "); }),
                      1)
                << said;
        }
        program_.reset();
        std::filesystem::remove(FailuresPath());
    }
}

// The error box opens while large requests fail: it shows, and the program goes on after it.
TEST_F(OutOfMemory, TheErrorBoxOpensWhileLargeRequestsFail) {
    ASSERT_NO_FATAL_FAILURE(Start({LargeRequest}));
    ClickButton(ClearX);
    Arm();
    ClickButton(ConnectX);
    const auto box = screen_->FindWindow("Quorvel", 10s);
    ASSERT_TRUE(box) << "no error box; the program "
                     << (program_->Running() ? "still runs" : "ended");
    // The box's first paint, which asks for its large buffers, may come a while after it is
    // mapped on a busy machine.
    EXPECT_TRUE(e2e::WaitUntil([&] { return !LinesOf(FailuresPath()).empty(); }, 10s))
        << "nothing failed: the case shows nothing";
    Disarm();
    screen_->Key(XK_Return);
    ASSERT_TRUE(e2e::WaitUntil([&] { return !screen_->FindWindow("Quorvel", 0ms); }, 10s));
    ASSERT_NO_FATAL_FAILURE(AddTwoPoints());
    ExpectAllPointsAndANewOne();
}

// ---- Every request above a size fails, from one moment on ----

enum class Moment { FirstClick, ThumbDrag, Resize, Paint, ErrorBox };

struct MemoryCase {
    const char* name;
    std::size_t above;
    Moment moment;
};

std::string MemoryCaseName(const testing::TestParamInfo<MemoryCase>& info) {
    return info.param.name;
}

void PrintTo(const MemoryCase& c, std::ostream* os) {
    *os << c.name;
}

// Where the scroll bar's thumb sits at position 0, and its left arrow, inside the window.
constexpr int ThumbX = 15 + 16 + 6;
constexpr int LeftArrowX = 15 + 6;
constexpr int ScrollBarY = 567 + 9;

// The real program, then every request above the case's size failing from one moment on: the
// first click, and with two points shown, a drag of the thumb that turns the figure, a resize to
// 3000 x 3000 and 10000 x 10000, a paint (a step of the scroll bar), the error box (Connect with
// no points).
// The program never crashes; every box that opens is painted, and the box that opens says "Out of
// memory" wherever the program could not do or show what it was asked; the log stays short; and
// once memory is back, what the window shows follows the columns, with no further input.
class OutOfMemoryFrom : public OutOfMemory, public testing::WithParamInterface<MemoryCase> {
protected:
    // The boxes open now, each looked at and closed as a window manager's close button does.
    std::vector<std::string> CloseBoxes(std::chrono::milliseconds wait) {
        std::vector<std::string> seen;
        for (;;) {
            const auto box = screen_->FindWindow("Quorvel", seen.empty() ? wait : 1s);
            if (!box) {
                return seen;
            }
            // A box is painted once it shows more than the black of a window with no pixels.
            const bool painted = e2e::WaitUntil(
                [&] {
                    const e2e::ScreenRect at = screen_->Geometry(*box);
                    const e2e::Screenshot shot = screen_->Capture(at.x, at.y, at.width, at.height);
                    const auto black = std::count(shot.pixels.begin(), shot.pixels.end(), Black);
                    return at.width > 0 && black * 2 < static_cast<long>(shot.pixels.size());
                },
                5s);
            seen.push_back(painted ? "painted" : "black");
            screen_->RequestClose(*box);
            e2e::WaitUntil([&] { return !screen_->FindWindow("Quorvel", 0ms); }, 5s);
            if (seen.size() > 10) {
                return seen;
            }
        }
    }
};

TEST_P(OutOfMemoryFrom, TheProgramGoesOnAndShowsItsColumnsOnceMemoryIsBack) {
    const MemoryCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start({"FAILING_ALLOCATOR_ABOVE=" + std::to_string(c.above)}));
    const int width = width_;
    const int height = height_;
    // The first click of all, whose paint of the drawing area is the first of a part of the window
    // alone; the other moments come with two points shown.
    std::vector<Crossing> lines{FirstLine};
    if (c.moment == Moment::ErrorBox) {
        ClickButton(ClearX);
        lines.clear();
    } else if (c.moment == Moment::FirstClick) {
        lines.clear();
    } else {
        ASSERT_NO_FATAL_FAILURE(AddTwoPoints());
    }
    Arm();
    switch (c.moment) {
    case Moment::FirstClick:
        ClickImage({100, 100});
        break;
    case Moment::ThumbDrag:
        screen_->MoveMouse(left_ + ThumbX, top_ + ScrollBarY);
        screen_->Press(1);
        for (int x = ThumbX; x < 400; x += 20) {
            screen_->MoveMouse(left_ + x, top_ + ScrollBarY);
            screen_->Sync();
            std::this_thread::sleep_for(20ms);
        }
        screen_->Release(1);
        break;
    case Moment::Resize:
        screen_->QueueMoveResize(window_, 0, 0, 3000, 3000);
        screen_->Sync();
        std::this_thread::sleep_for(300ms);
        screen_->QueueMoveResize(window_, 0, 0, 10000, 10000);
        screen_->Sync();
        break;
    case Moment::Paint:
        screen_->Click(left_ + LeftArrowX, top_ + ScrollBarY);
        break;
    case Moment::ErrorBox:
        ClickButton(ConnectX);
        break;
    }
    screen_->Sync();
    const std::vector<std::string> boxes = CloseBoxes(2s);
    ASSERT_TRUE(program_->Running()) << "the program ended while memory ran out";
    for (const std::string& box : boxes) {
        EXPECT_EQ(box, "painted") << "a box opened black";
    }
    // A new picture of the window is more than a megabyte; so are the resizes' pictures: where
    // one was needed and could not be had, the box said so.
    if (c.moment == Moment::Resize || c.moment == Moment::ErrorBox ||
        c.above < (std::size_t{1} << 20)) {
        EXPECT_FALSE(boxes.empty()) << "memory ran out, and no box said so";
    }
    Disarm();
    if (c.moment == Moment::Resize) {
        ASSERT_NO_FATAL_FAILURE(Resize(width, height));
    }
    if (c.moment == Moment::ThumbDrag || c.moment == Moment::Paint) {
        // Back to the unturned figure, now that memory is back.
        screen_->Click(left_ + ClearX, top_ + ButtonY);
        ClickImage({100, 100});
        ClickImage({300, 100});
    } else {
        // With no input since memory came back, the window shows every point the columns hold.
        EXPECT_TRUE(LinesShow(lines));
    }
    // The box may have opened between the press and the release of the first click, and taken the
    // release, as a modal box does; (100, 100) twice draws what it draws once.
    if (c.moment == Moment::ErrorBox || c.moment == Moment::FirstClick) {
        ClickImage({100, 100});
        ClickImage({300, 100});
    }
    ClickImage({300, 300});
    ClickImage({100, 300});
    EXPECT_TRUE(LinesShow({FirstLine, SecondLine, ThirdLine}));
    EXPECT_TRUE(program_->Running());
    // Nothing floods the log.
    const std::vector<std::string> said = LinesOf(ErrorsPath());
    EXPECT_LE(said.size(), 40u) << (said.empty() ? "" : said.front());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, OutOfMemoryFrom,
    testing::Values(MemoryCase{"Above4KiB_FirstClick", 4096, Moment::FirstClick},
                    MemoryCase{"Above4KiB_ThumbDrag", 4096, Moment::ThumbDrag},
                    MemoryCase{"Above4KiB_Resize", 4096, Moment::Resize},
                    MemoryCase{"Above4KiB_Paint", 4096, Moment::Paint},
                    MemoryCase{"Above4KiB_ErrorBox", 4096, Moment::ErrorBox},
                    MemoryCase{"Above64KiB_FirstClick", 65536, Moment::FirstClick},
                    MemoryCase{"Above64KiB_ThumbDrag", 65536, Moment::ThumbDrag},
                    MemoryCase{"Above64KiB_Resize", 65536, Moment::Resize},
                    MemoryCase{"Above64KiB_Paint", 65536, Moment::Paint},
                    MemoryCase{"Above64KiB_ErrorBox", 65536, Moment::ErrorBox},
                    MemoryCase{"Above1MiB_FirstClick", 1 << 20, Moment::FirstClick},
                    MemoryCase{"Above1MiB_ThumbDrag", 1 << 20, Moment::ThumbDrag},
                    MemoryCase{"Above1MiB_Resize", 1 << 20, Moment::Resize},
                    MemoryCase{"Above1MiB_Paint", 1 << 20, Moment::Paint},
                    MemoryCase{"Above1MiB_ErrorBox", 1 << 20, Moment::ErrorBox}),
    MemoryCaseName);

} // namespace
