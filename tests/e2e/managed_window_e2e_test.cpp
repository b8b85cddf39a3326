// The Linux program's window in the hands of a window manager, as on a desktop: Weston, with the
// program on Wayland natively, and Openbox on X11. Both run on a private Xvfb screen, and real
// pointer and key events go in through XTest: the window is maximised, restored and resized by
// its edge in a stream of sizes, as a person does it, with clicks before and after, then turned
// and closed. What the drawing area shows must be exactly the figure clicked at every step, and
// the program must end with 0.
#include "DrawnSurface.h"
#include "XSession.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using e2e::ImagePoint;

namespace {

constexpr std::uint32_t White = 0xFFFFFF;
constexpr std::uint32_t Silver = 0xC0C0C0;

// Where the drawing area sits in the window's client area, and the bottom panel's height.
constexpr int ImageLeft = 129;
constexpr int ImageTop = 31;
constexpr int ClientWidth = 736;
constexpr int BottomPanelHeight = 41;

// Where a window's client area lies on the screen.
struct Client {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int Right() const { return left + width; }
    int Bottom() const { return top + height; }
    bool operator==(const Client&) const = default;
};

void PrintTo(const Client& client, std::ostream* out) {
    *out << client.width << " x " << client.height << " at (" << client.left << ", " << client.top
         << ")";
}

// The client area of the program's window in a picture of the screen, found from its drawing
// area: the first row that starts a white stretch exactly as wide as the surface is the
// surface's top (the lists and the panels' light edges are narrower or wider), and the bottom
// panel's silver, straight below the client area's left edge, gives the height and, along its
// row, the width.
std::optional<Client> FindClient(const e2e::Screenshot& shot) {
    for (int y = shot.top; y < shot.top + shot.height; ++y) {
        int run = 0;
        for (int x = shot.left; x <= shot.left + shot.width; ++x) {
            if (x < shot.left + shot.width && shot.At(x, y) == White) {
                ++run;
                continue;
            }
            if (run == e2e::SurfaceWidth) {
                Client client;
                client.left = x - run - ImageLeft;
                client.top = y - ImageTop;
                const int probe = client.left + 5;
                int panel = client.top + ImageTop + e2e::SurfaceHeight;
                while (panel < shot.top + shot.height && shot.At(probe, panel) != Silver) {
                    ++panel;
                }
                if (panel >= shot.top + shot.height) {
                    return std::nullopt;
                }
                int right = probe;
                while (right < shot.left + shot.width && shot.At(right, panel + 5) == Silver) {
                    ++right;
                }
                client.height = panel + BottomPanelHeight - client.top;
                client.width = right - client.left;
                return client;
            }
            run = 0;
        }
    }
    return std::nullopt;
}

// What each desktop brings: how to start it, what the program needs to reach it, and how a
// person maximises, restores and resizes a window there.
class Desktop {
public:
    virtual ~Desktop() = default;
    virtual std::vector<std::string> ProgramEnvironment() const = 0;
    // Brings the pointer to this point of the screen.
    virtual void Point(int x, int y) = 0;
    virtual void ToggleMaximised(const Client& client) = 0;
    // Presses where the window is resized from its bottom right corner and lets go after the
    // pointer has moved by every step.
    virtual void ResizeByCorner(const Client& client, const std::vector<ImagePoint>& steps) = 0;
    virtual void Close(const Client& client) = 0;
    // Where the program's window is now, if it shows.
    virtual std::optional<Client> Locate() const = 0;

    // Drags the window by its title bar until its client area's top left corner is near this
    // point of the screen.
    void MoveByTitleBar(const Client& client, int left, int top) {
        constexpr int kSteps = 20;
        const int fromX = client.left + 300;
        const int fromY = client.top - 12;
        Point(fromX, fromY);
        screen_.Press(1);
        for (int i = 1; i <= kSteps; ++i) {
            Point(fromX + (left - client.left) * i / kSteps,
                  fromY + (top - client.top) * i / kSteps);
        }
        screen_.Release(1);
    }

protected:
    explicit Desktop(const e2e::VirtualScreen& screen) : screen_(screen) {}
    const e2e::VirtualScreen& screen_;
};

// Weston with its desktop shell, as an X11 client of the screen: its output is one X window at
// the screen's top left, and the input XTest gives that window is the compositor's. Weston takes
// the pointer's motion relatively, each move by how far the X pointer went, up to the edge of its
// output; so the pointer is first driven into the output's top left corner, and from there the X
// pointer and Weston's stay together. The program draws its own title bar there.
class WestonDesktop : public Desktop {
public:
    static constexpr int Width = 1200;
    static constexpr int Height = 960;

    explicit WestonDesktop(const e2e::VirtualScreen& screen) : Desktop(screen) {
        char pattern[] = "/tmp/quorvel-weston-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("cannot make Weston's runtime folder");
        }
        runtime_ = pattern;
        weston_ = std::make_unique<e2e::Program>(
            screen, WESTON_PATH,
            std::vector<std::string>{"--backend=x11-backend.so", "--no-config",
                                     "--socket=" + std::string(kSocket),
                                     "--width=" + std::to_string(Width),
                                     "--height=" + std::to_string(Height), "--idle-time=0"},
            std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime_});
        // Its socket, then its desktop painted into its window (the screen is black before).
        const auto painted = [&] {
            return screen.Capture(Width - 1, Height - 1, 1, 1).At(Width - 1, Height - 1) != 0;
        };
        if (!e2e::WaitUntil([&] { return std::filesystem::exists(runtime_ + "/" + kSocket); },
                            20s) ||
            !e2e::WaitUntil(painted, 20s)) {
            throw std::runtime_error("Weston did not start");
        }
        screen_.MoveMouse(Width - 1, Height - 1);
        screen_.MoveMouse(0, 0);
    }

    ~WestonDesktop() override {
        weston_.reset();
        std::filesystem::remove_all(runtime_);
    }

    std::vector<std::string> ProgramEnvironment() const override {
        // Under AddressSanitizer the program's leaks go unchecked here: the Wayland client
        // library and Qt's Wayland plugins keep allocations until the process ends, some of them
        // in a plugin unloaded before the check, which no suppression can name.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        return {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=" + std::string(kSocket),
                "XDG_RUNTIME_DIR=" + runtime_,
                "ASAN_OPTIONS=" + std::string(sanitizer != nullptr ? sanitizer : "") +
                    ":detect_leaks=0"};
    }

    void Point(int x, int y) override {
        // A few steps of the way, as a hand moves, so that the compositor sees the path.
        constexpr int kSteps = 4;
        for (int i = 1; i <= kSteps; ++i) {
            screen_.MoveMouse(x_ + (x - x_) * i / kSteps, y_ + (y - y_) * i / kSteps);
        }
        x_ = x;
        y_ = y;
        std::this_thread::sleep_for(30ms);
    }

    // The buttons of the title bar the program draws, centred 15 pixels above the client area:
    // maximise (or restore) 35 pixels from its right edge, close 13.
    void ToggleMaximised(const Client& client) override {
        Point(client.Right() - 35, client.top - 15);
        screen_.Press(1);
        screen_.Release(1);
    }

    void ResizeByCorner(const Client& client, const std::vector<ImagePoint>& steps) override {
        // The frame's edge, two pixels out from the client area's corner.
        Point(client.Right() + 1, client.Bottom() + 1);
        screen_.Press(1);
        // The program draws its own frame: the press goes to it, and it asks Weston to resize,
        // which Weston starts from where the pointer is once the request comes. A hand holds
        // the corner a moment before it drags; on a busy machine, motion sent at once would
        // all come before the program's request, and the drag would move nothing.
        screen_.Sync();
        std::this_thread::sleep_for(500ms);
        for (const ImagePoint step : steps) {
            x_ += step.x;
            y_ += step.y;
            screen_.MoveMouse(x_, y_);
        }
        screen_.Release(1);
    }

    void Close(const Client& client) override {
        Point(client.Right() - 13, client.top - 15);
        screen_.Press(1);
        screen_.Release(1);
    }

    std::optional<Client> Locate() const override {
        return FindClient(screen_.Capture(0, 0, Width, Height));
    }

private:
    static constexpr const char* kSocket = "quorvel-test";
    std::string runtime_;
    std::unique_ptr<e2e::Program> weston_;
    int x_ = 0;
    int y_ = 0;
};

// Openbox, with its own configuration as Debian installs it: a double click on the title bar
// maximises and restores, and the grip at either end of the frame's bottom edge resizes.
class OpenboxDesktop : public Desktop {
public:
    explicit OpenboxDesktop(const e2e::VirtualScreen& screen) : Desktop(screen) {
        openbox_ = std::make_unique<e2e::Program>(screen, OPENBOX_PATH,
                                                  std::vector<std::string>{"--sm-disable"},
                                                  std::vector<std::string>{});
        if (!e2e::WaitUntil([&] { return screen.WindowManagerRunning(); }, 20s)) {
            throw std::runtime_error("Openbox did not start");
        }
    }

    std::vector<std::string> ProgramEnvironment() const override { return {}; }

    void Point(int x, int y) override {
        screen_.MoveMouse(x, y);
        std::this_thread::sleep_for(30ms);
    }

    void ToggleMaximised(const Client& client) override {
        // The title bar, a little way in from the left, over the client area.
        Point(client.left + 200, client.top - 8);
        for (int i = 0; i < 2; ++i) {
            screen_.Press(1);
            screen_.Release(1);
        }
    }

    void ResizeByCorner(const Client& client, const std::vector<ImagePoint>& steps) override {
        // The grip at the right end of the frame's bottom edge.
        int x = client.Right() - 5;
        int y = client.Bottom() + 2;
        Point(x, y);
        screen_.Press(1);
        for (const ImagePoint step : steps) {
            x += step.x;
            y += step.y;
            screen_.MoveMouse(x, y);
        }
        screen_.Release(1);
    }

    void Close(const Client&) override {
        const auto window = screen_.FindWindow("Form1", 1s);
        ASSERT_TRUE(window);
        screen_.RequestClose(*window);
    }

    // The X server's own word, once the window has painted its drawing area.
    std::optional<Client> Locate() const override {
        const auto window = screen_.FindWindow("Form1", 0ms);
        if (!window) {
            return std::nullopt;
        }
        const e2e::ScreenRect inside = screen_.Geometry(*window);
        const Client client{inside.x, inside.y, inside.width, inside.height};
        const int x = client.left + ImageLeft;
        const int y = client.top + ImageTop;
        if (screen_.Capture(x, y, 1, 1).At(x, y) != White) {
            return std::nullopt;
        }
        return client;
    }

private:
    std::unique_ptr<e2e::Program> openbox_;
};

enum class Manager { Weston, Openbox };

std::string ManagerName(const testing::TestParamInfo<Manager>& info) {
    return info.param == Manager::Weston ? "WestonOnWayland" : "OpenboxOnX11";
}

class ManagedWindow : public testing::TestWithParam<Manager> {
protected:
    void SetUp() override {
        screen_ = std::make_unique<e2e::VirtualScreen>();
        if (GetParam() == Manager::Weston) {
            desktop_ = std::make_unique<WestonDesktop>(*screen_);
        } else {
            desktop_ = std::make_unique<OpenboxDesktop>(*screen_);
        }
        program_ = std::make_unique<e2e::Program>(
            *screen_, QUORVEL_PATH, std::vector<std::string>{}, desktop_->ProgramEnvironment());
        ASSERT_TRUE(e2e::WaitUntil([&] { return Locate().has_value(); }, 30s))
            << "the window did not show its drawing area";
        client_ = *Locate();
    }

    void TearDown() override {
        program_.reset();
        desktop_.reset();
        screen_.reset();
    }

    std::optional<Client> Locate() const { return desktop_->Locate(); }

    // Waits until the window has settled in a place and size that `done` accepts, and takes
    // them as the window's.
    ::testing::AssertionResult Settles(const std::function<bool(const Client&)>& done,
                                       const char* what) {
        std::optional<Client> last;
        const bool settled = e2e::WaitUntil(
            [&] {
                const std::optional<Client> now = Locate();
                const bool same = now && last && *now == *last && done(*now);
                last = now;
                return same;
            },
            20s, 100ms);
        if (!settled) {
            return ::testing::AssertionFailure()
                   << "the window did not settle " << what << "; last seen "
                   << (last ? testing::PrintToString(*last) : "without its drawing area")
                   << "; the screen is " << SaveScreen("settled");
        }
        client_ = *last;
        return ::testing::AssertionSuccess();
    }

    // Saves what the screen shows, to look at; the file's path.
    std::string SaveScreen(const std::string& what) const {
        std::filesystem::create_directories(SCREENSHOT_DIR);
        const std::string path = std::string(SCREENSHOT_DIR) + "/managed-" +
                                 ManagerName({GetParam(), 0}) + "-" + what + ".png";
        screen_->Capture(0, 0, screen_->Width(), screen_->Height()).SavePng(path);
        return path;
    }

    void ClickImage(ImagePoint p) {
        desktop_->Point(client_.left + ImageLeft + p.x, client_.top + ImageTop + p.y);
        // As long as a hand holds a click, and a moment after: Openbox holds the pointer still at
        // each press while it raises the window, and the X server reports the release of a
        // click made faster than that where the pointer went next.
        screen_->Press(1);
        std::this_thread::sleep_for(100ms);
        screen_->Release(1);
        std::this_thread::sleep_for(50ms);
    }

    // Waits until the drawing area shows exactly these pixels. The pointer waits on the title
    // bar meanwhile: Weston draws it into the picture of the screen.
    ::testing::AssertionResult SurfaceShows(const std::vector<std::uint32_t>& expected) {
        desktop_->Point(client_.left + 300, client_.top - 12);
        std::size_t differing = 0;
        const bool matched = e2e::WaitUntil(
            [&] {
                const e2e::Screenshot shot =
                    screen_->Capture(client_.left + ImageLeft, client_.top + ImageTop,
                                     e2e::SurfaceWidth, e2e::SurfaceHeight);
                differing = 0;
                for (std::size_t i = 0; i < expected.size(); ++i) {
                    differing += shot.pixels[i] != expected[i];
                }
                return differing == 0;
            },
            20s);
        if (matched) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << differing << " pixels of the drawing area differ from the figure; the screen is "
               << SaveScreen("surface");
    }

    std::unique_ptr<e2e::VirtualScreen> screen_;
    std::unique_ptr<Desktop> desktop_;
    std::unique_ptr<e2e::Program> program_;
    Client client_;
};

TEST_P(ManagedWindow, MaximisesRestoresAndResizesWithoutLosingAPoint) {
    const Client first = client_;
    ASSERT_EQ(first.width, ClientWidth) << SaveScreen("start");
    std::vector<ImagePoint> points{{100, 100}, {400, 120}, {300, 400}};
    for (const ImagePoint p : points) {
        ClickImage(p);
    }
    ASSERT_TRUE(SurfaceShows(e2e::DrawnSurface(points)));

    // Maximised, the window fills the desktop's width; a click there is one more point.
    desktop_->ToggleMaximised(client_);
    ASSERT_TRUE(Settles([&](const Client& c) { return c.width > first.width + 200; }, "maximised"));
    ASSERT_TRUE(SurfaceShows(e2e::DrawnSurface(points)));
    points.push_back({500, 300});
    ClickImage(points.back());
    ASSERT_TRUE(SurfaceShows(e2e::DrawnSurface(points)));

    desktop_->ToggleMaximised(client_);
    ASSERT_TRUE(Settles([&](const Client& c) { return c.width == first.width; }, "restored"));
    ASSERT_TRUE(SurfaceShows(e2e::DrawnSurface(points)));

    // Moved to the desktop's top left, where there is room to grow, the window is resized in
    // one drag of its corner, a stream of sizes with no pause: in by 200 × 150 pixels in small
    // steps, then out by 320 × 240. It takes the size the drag ended at.
    desktop_->MoveByTitleBar(client_, 40, 80);
    ASSERT_TRUE(Settles([&](const Client& c) { return c.left < 100 && c.top < 140; }, "moved"));
    std::vector<ImagePoint> steps(50, ImagePoint{-4, -3});
    steps.insert(steps.end(), 80, ImagePoint{4, 3});
    const Client moved = client_;
    desktop_->ResizeByCorner(client_, steps);
    ASSERT_TRUE(Settles(
        [&](const Client& c) {
            return c.width == moved.width + 120 && c.height == moved.height + 90;
        },
        "at the size the drag ended at"));
    ASSERT_TRUE(SurfaceShows(e2e::DrawnSurface(points)));
    points.push_back({200, 450});
    ClickImage(points.back());
    ASSERT_TRUE(SurfaceShows(e2e::DrawnSurface(points)));

    // The scroll bar has the keyboard from the start: thirty steps right turn the figure by 30.
    screen_->Key(XK_Right, 30);
    ASSERT_TRUE(SurfaceShows(e2e::DrawnSurface(points, 30)));

    desktop_->Close(client_);
    EXPECT_EQ(program_->WaitForExit(20s), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Desktop, ManagedWindow, testing::Values(Manager::Weston, Manager::Openbox),
                         ManagerName);

} // namespace
