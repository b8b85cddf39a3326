// The real Quorvel on a private X server: real pointer and key events in, screen pixels out.
//
// Each behaviour a person sees on both programs runs on both: on the Linux program, and on the
// Windows program under Wine, whose top-level windows (no window manager runs) are X windows of
// their client area, with the native controls inside taking X's pointer and key events. The
// programs and the desktop entry are those of the build, or those named by QUORVEL_EXECUTABLE,
// QUORVEL_WINDOWS_EXECUTABLE and QUORVEL_DESKTOP_ENTRY, such as the ones a package installs (see
// Programs.h).
#include "DrawnSurface.h"
#include "Programs.h"
#include "XSession.h"

#include <QImage>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sched.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using e2e::Platform;
using e2e::ProgramUnderTest;

namespace {

constexpr std::uint32_t Black = 0x000000;
constexpr std::uint32_t White = 0xFFFFFF;
constexpr std::uint32_t Silver = 0xC0C0C0;

// Where the controls sit inside the window.
constexpr int ImageLeft = 129;
constexpr int ImageTop = 31;
constexpr int ImageWidth = 607;
constexpr int ImageHeight = 524;
constexpr int ConnectX = 129 + 61 + 26;
constexpr int ConnectY = 5 + 11;
constexpr int ClearX = 129 + 5 + 26;
constexpr int ClearY = 5 + 11;
constexpr int EditX = 129 + 216 + 60;
constexpr int EditY = 8 + 10;
constexpr int ScrollLeftArrowX = 15 + 6;
constexpr int ScrollBarY = 567 + 9;
// The bottom panel, and the scroll bar in it, from the window's bottom edge.
constexpr int BottomPanelHeight = 41;
constexpr int ScrollBarLeft = 15;
constexpr int ScrollBarRight = 15 + 705;
constexpr int ScrollBarTopFromBottom = 41 - 12;
constexpr int ScrollBarBottomFromBottom = 41 - 12 - 19;
// The virtual screen's size.
constexpr int ScreenWidth = 1280;
constexpr int ScreenHeight = 1024;

using e2e::ImagePoint;

std::string FromEnvironment(const char* name, const char* otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : otherwise;
}

// The value of a key in the desktop entry's main group, or nothing.
std::optional<std::string> DesktopEntryValue(const std::string& key) {
    std::ifstream entry(FromEnvironment("QUORVEL_DESKTOP_ENTRY", DESKTOP_ENTRY));
    std::string line;
    bool inMainGroup = false;
    while (std::getline(entry, line)) {
        if (line.starts_with('[')) {
            inMainGroup = line == "[Desktop Entry]";
        } else if (inMainGroup && line.starts_with(key + "=")) {
            return line.substr(key.size() + 1);
        }
    }
    return std::nullopt;
}

using e2e::DrawnSurface;

// How SurfaceShows looks: the part of the surface from its top left corner to `visible`
// (what the window shows of it), how often, where it puts the last picture seen, and the
// name under which a picture that does not come is saved beside the one expected.
struct SurfaceLook {
    ImagePoint visible{ImageWidth, ImageHeight};
    std::chrono::milliseconds interval{20};
    e2e::Screenshot* shown = nullptr;
    std::string name = "surface";
};

// The tests' names end in the platform of the program they run.
std::string ProgramName(const testing::TestParamInfo<ProgramUnderTest>& info) {
    return e2e::PlatformName(info.param.platform);
}

// A program on its own private screen.
class OnScreen : public testing::Test {
protected:
    void TearDown() override {
        program_.reset();
        if (startedWine_) {
            // Wine's own processes would otherwise outlive the screen they were started on.
            e2e::EndWineProcesses();
            if (windowsScale_ != 1) {
                e2e::SetWindowsScale(1);
            }
        }
        screen_.reset();
    }

    // Starts the program and waits for its window and the window's first paint.
    void Start(const ProgramUnderTest& tested, const std::vector<std::string>& arguments = {},
               const std::vector<std::string>& environment = {}) {
        const std::optional<std::string> missing = e2e::MissingProgram(tested);
        ASSERT_FALSE(missing) << *missing;
        if (tested.platform == Platform::Windows && !startedWine_) {
            ASSERT_NO_THROW(e2e::EnsureWinePrefix());
            // What a test that did not end left running is ended first, and the display scale
            // it may have left is put right.
            e2e::EndWineProcesses();
            startedWine_ = true;
            if (windowsScale_ != e2e::WindowsScale()) {
                ASSERT_EQ(e2e::SetWindowsScale(windowsScale_), 0)
                    << "cannot set the display scale to " << windowsScale_;
            }
        }
        if (!screen_) {
            screen_ = std::make_unique<e2e::VirtualScreen>();
        }
        e2e::Launch launch = e2e::LaunchOf(tested, arguments, screen_->Name());
        launch.environment.insert(launch.environment.end(), environment.begin(), environment.end());
        program_ = std::make_unique<e2e::Program>(*screen_, launch.executable, launch.arguments,
                                                  launch.environment);
        // Wine starts its own services with the program's first window.
        const auto window = screen_->FindWindow("Form1", 60s);
        ASSERT_TRUE(window) << "no window titled Form1 appeared";
        window_ = *window;
        const e2e::ScreenRect geometry = screen_->Geometry(window_);
        left_ = geometry.x;
        top_ = geometry.y;
        width_ = geometry.width;
        height_ = geometry.height;
        // Let the first paint land before looking at pixels: the drawing area's, then every
        // control's. The Windows program's controls are windows of their own, each painted when
        // its turn comes; what shows between two of them is not yet the window.
        ASSERT_TRUE(e2e::WaitUntil([&] { return ImagePixel({0, 0}) == White; }, 10s));
        ASSERT_TRUE(e2e::WaitUntil([&] { return WindowPainted(); }, 10s))
            << "the window's panels and lists stayed unpainted";
        ASSERT_TRUE(WindowSettles()) << "the window kept changing";
    }

    // Moves the window to the screen's top left corner and waits until it is there.
    bool MoveToTheCorner() {
        screen_->QueueMoveResize(window_, 0, 0, width_, height_);
        screen_->Sync();
        left_ = 0;
        top_ = 0;
        return e2e::WaitUntil(
            [&] {
                const e2e::ScreenRect geometry = screen_->Geometry(window_);
                return geometry.x == 0 && geometry.y == 0;
            },
            10s);
    }

    // The window, as far as it lies on the screen.
    e2e::Screenshot CaptureWindow() const {
        const int left = std::max(left_, 0);
        const int top = std::max(top_, 0);
        return screen_->Capture(left, top, std::min(left_ + width_, screen_->Width()) - left,
                                std::min(top_ + height_, screen_->Height()) - top);
    }

    // Whether the panels, the lists and the scroll bar show their backgrounds, where a window
    // not yet painted shows black: the header over the lists, the top panel beside the edit
    // box, both lists, the bottom panel below the scroll bar, the scroll bar's arrows and its
    // track. The window is in its first size.
    bool WindowPainted() const {
        // A pixel off the screen is not looked at.
        const auto shows = [&](int x, int y, auto&& colour) {
            const int screenX = left_ + Device(x);
            const int screenY = top_ + Device(y);
            return screenX < 0 || screenY < 0 || screenX >= screen_->Width() ||
                   screenY >= screen_->Height() ||
                   colour(screen_->Capture(screenX, screenY, 1, 1).At(screenX, screenY));
        };
        const auto painted = [](std::uint32_t pixel) { return pixel != Black; };
        const auto white = [](std::uint32_t pixel) { return pixel == White; };
        const auto silver = [](std::uint32_t pixel) { return pixel == Silver; };
        return shows(10, 20, painted) && shows(700, 20, painted) && shows(30, 100, white) &&
               shows(100, 100, white) && shows(5, 590, silver) &&
               shows(ScrollLeftArrowX, ScrollBarY, painted) &&
               shows(ScrollBarRight - 6, ScrollBarY, painted) && shows(400, ScrollBarY, painted);
    }

    // Waits until the window shows the same picture twice in a row, a moment apart.
    bool WindowSettles() const {
        e2e::Screenshot before = CaptureWindow();
        return e2e::WaitUntil(
            [&] {
                e2e::Screenshot now = CaptureWindow();
                const bool same = now.pixels == before.pixels;
                before = std::move(now);
                return same;
            },
            10s, 100ms);
    }

    // Waits until the bottom panel shows along the bottom of a window of this size, at its
    // corners: the window has been laid out and painted at that size. The window stands at the
    // screen's top left corner.
    ::testing::AssertionResult BottomPanelReaches(int width, int height) const {
        if (e2e::WaitUntil(
                [&] {
                    return screen_->Capture(5, height - 5, 1, 1).At(5, height - 5) == Silver &&
                           screen_->Capture(width - 5, height - 5, 1, 1)
                                   .At(width - 5, height - 5) == Silver;
                },
                10s)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "the window did not take the size " << width << " x " << height;
    }

    // Closes the window as a person would and checks the program ended cleanly.
    void CloseAndExpectExitCodeZero() {
        screen_->RequestClose(window_);
        EXPECT_EQ(program_->WaitForExit(20s), std::optional<int>(0));
    }

    void ClickImage(ImagePoint p, unsigned button = 1) const {
        screen_->Click(left_ + ImageLeft + p.x, top_ + ImageTop + p.y, button);
    }

    e2e::Screenshot CaptureImage() const {
        return screen_->Capture(left_ + ImageLeft, top_ + ImageTop, ImageWidth, ImageHeight);
    }

    // The screen pixel at the centre of a window pixel, in the screen's own pixels.
    int Device(int logical) const { return static_cast<int>((logical + 0.5) * scale_); }

    std::uint32_t ImagePixel(ImagePoint p) const {
        const int x = left_ + Device(ImageLeft + p.x);
        const int y = top_ + Device(ImageTop + p.y);
        return screen_->Capture(x, y, 1, 1).At(x, y);
    }

    // Waits until every listed pixel of the drawing area shows its colour.
    ::testing::AssertionResult
    ImageShows(const std::vector<std::pair<ImagePoint, std::uint32_t>>& expected) const {
        std::string mismatch;
        const bool shown = e2e::WaitUntil(
            [&] {
                const e2e::Screenshot shot = CaptureImage();
                for (const auto& [p, colour] : expected) {
                    const std::uint32_t seen = shot.At(shot.left + p.x, shot.top + p.y);
                    if (seen != colour) {
                        mismatch = "(" + std::to_string(p.x) + ", " + std::to_string(p.y) +
                                   ") shows " + std::to_string(seen);
                        return false;
                    }
                }
                return true;
            },
            10s);
        if (shown) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << mismatch;
    }

    // Waits until the drawing area shows exactly these pixels.
    ::testing::AssertionResult SurfaceShows(const std::vector<std::uint32_t>& expected,
                                            const SurfaceLook& look = {}) const {
        const ImagePoint visible = look.visible;
        std::size_t differing = 0;
        e2e::Screenshot shot;
        const bool matched = e2e::WaitUntil(
            [&] {
                shot = CaptureImage();
                differing = 0;
                for (int y = 0; y < visible.y; ++y) {
                    for (int x = 0; x < visible.x; ++x) {
                        const std::size_t i = static_cast<std::size_t>(y * ImageWidth + x);
                        differing += shot.pixels[i] != expected[i];
                    }
                }
                return differing == 0;
            },
            30s, look.interval);
        if (look.shown) {
            *look.shown = shot;
        }
        if (matched) {
            return ::testing::AssertionSuccess();
        }
        // Both pictures, to look at.
        const std::string stem = SCREENSHOT_DIR "/" + look.name;
        std::filesystem::create_directories(SCREENSHOT_DIR);
        shot.SavePng(stem + "-shown.png");
        e2e::Screenshot wanted{0, 0, ImageWidth, ImageHeight, expected};
        wanted.SavePng(stem + "-expected.png");
        return ::testing::AssertionFailure()
               << differing << " pixels differ; see " << stem << "-*.png";
    }

    std::size_t BlackPixels() const {
        const e2e::Screenshot shot = CaptureImage();
        std::size_t count = 0;
        for (const std::uint32_t pixel : shot.pixels) {
            count += pixel == Black;
        }
        return count;
    }

    std::unique_ptr<e2e::VirtualScreen> screen_;
    std::unique_ptr<e2e::Program> program_;
    bool startedWine_ = false;
    e2e::WindowId window_ = 0;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    // Screen pixels a window pixel spans.
    double scale_ = 1;
    // The display scale the Windows program starts with.
    double windowsScale_ = 1;
};

// The behaviours both programs share, run on each.
class QuorvelOnScreen : public OnScreen, public testing::WithParamInterface<ProgramUnderTest> {
protected:
    void SetUp() override { Start(GetParam()); }
};

TEST_P(QuorvelOnScreen, WindowAppearsWithItsControls) {
    EXPECT_EQ(width_, 736);
    EXPECT_EQ(height_, 596);
    const e2e::Screenshot window = screen_->Capture(left_, top_, width_, height_);
    // The drawing area starts white all over.
    const e2e::Screenshot image = CaptureImage();
    EXPECT_TRUE(std::all_of(image.pixels.begin(), image.pixels.end(),
                            [](std::uint32_t p) { return p == White; }));
    // The bottom panel is silver around the scroll bar.
    EXPECT_EQ(window.At(left_ + 5, top_ + 560), 0xC0C0C0u);
    EXPECT_EQ(window.At(left_ + 728, top_ + 590), 0xC0C0C0u);
    // Buttons, the edit box, the list header and the scroll bar draw something of their own:
    // their areas are not one flat colour.
    const struct {
        const char* name;
        int x, y, w, h;
    } controls[] = {{"Clear", 134, 5, 53, 22},
                    {"Connect", 190, 5, 53, 22},
                    {"Edit1", 345, 8, 121, 21},
                    {"header", 0, 0, 129, 30},
                    {"scroll bar", 15, 567, 705, 19}};
    for (const auto& control : controls) {
        const std::uint32_t first = window.At(left_ + control.x + 2, top_ + control.y + 2);
        bool varied = false;
        for (int y = control.y; y < control.y + control.h && !varied; ++y) {
            for (int x = control.x; x < control.x + control.w && !varied; ++x) {
                varied = window.At(left_ + x, top_ + y) != first;
            }
        }
        EXPECT_TRUE(varied) << control.name << " shows nothing";
    }
    CloseAndExpectExitCodeZero();
}

TEST_P(QuorvelOnScreen, WindowShowsTheProgramIcon) {
    // Task bars show this picture for the window: MAINICON, 32 x 32, opaque.
    const QImage mainIcon = QImage(MAINICON_PATH).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(mainIcon.width(), 32);
    ASSERT_EQ(mainIcon.height(), 32);
    const std::vector<e2e::IconPicture> icons = screen_->Icons(window_);
    const auto icon = std::find_if(icons.begin(), icons.end(), [](const e2e::IconPicture& p) {
        return p.width == 32 && p.height == 32;
    });
    ASSERT_NE(icon, icons.end()) << "no 32 x 32 icon among " << icons.size();
    int wrongPixels = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            wrongPixels +=
                icon->pixels[static_cast<std::size_t>(y * 32 + x)] != mainIcon.pixel(x, y);
        }
    }
    EXPECT_EQ(wrongPixels, 0);
    CloseAndExpectExitCodeZero();
}

// What only the Linux program has: the desktop entry a launcher starts it from, and the X
// window and X connection the program owns itself (under Wine both are Wine's, and what happens
// when another client takes them away is Wine's choice: a cut connection ends it with 1, a
// destroyed X window leaves the Windows window).
class LinuxProgramOnScreen : public QuorvelOnScreen {};

TEST_P(LinuxProgramOnScreen, WindowHasTheClassItsDesktopEntryNames) {
    // A launcher that started the program from its entry knows the window by this class.
    const std::optional<std::string> startupClass = DesktopEntryValue("StartupWMClass");
    ASSERT_TRUE(startupClass) << "the desktop entry names no StartupWMClass";
    const std::optional<e2e::WindowClass> windowClass = screen_->Class(window_);
    ASSERT_TRUE(windowClass) << "the window has no WM_CLASS";
    EXPECT_EQ(windowClass->name, *startupClass);
    EXPECT_EQ(windowClass->instance, *startupClass);
    CloseAndExpectExitCodeZero();
}

TEST_P(QuorvelOnScreen, ClicksDrawTheOpenPolyline) {
    ClickImage({403, 262});
    // One point alone draws nothing, once the X column shows it.
    ASSERT_TRUE(e2e::WaitUntil(
        [&] {
            const e2e::Screenshot column = screen_->Capture(left_ + 2, top_ + 32, 60, 13);
            return std::any_of(column.pixels.begin(), column.pixels.end(),
                               [&](std::uint32_t p) { return p != column.pixels.front(); });
        },
        10s));
    EXPECT_EQ(BlackPixels(), 0u);
    ClickImage({403, 362}, 3); // any button adds a point
    // (403, 262) stays put; (403, 362) turns to (404, 359). The line switches column half way,
    // and its end pixel is not painted.
    EXPECT_TRUE(ImageShows({{{403, 262}, Black},
                            {{403, 310}, Black},
                            {{404, 311}, Black},
                            {{404, 358}, Black},
                            {{404, 359}, White},
                            {{403, 362}, White}}));
    EXPECT_EQ(BlackPixels(), 97u);
    CloseAndExpectExitCodeZero();
}

TEST_P(QuorvelOnScreen, ScrollBarTurnsTheFigure) {
    ClickImage({403, 262});
    ClickImage({403, 362});
    ASSERT_TRUE(ImageShows({{{403, 300}, Black}}));
    // The scroll bar holds the keyboard focus from the start; keys go to the window under the
    // pointer.
    screen_->MoveMouse(left_ + 300, top_ + 576);
    screen_->Key(XK_Right, 90);
    // Turned by 90: from (302, 361) toward (205, 363); the unturned line is gone.
    EXPECT_TRUE(ImageShows({{{302, 361}, Black}, {{254, 362}, Black}, {{403, 300}, White}}));

    // A figure to show: a closed pentagram-like star, turned by 30.
    screen_->Click(left_ + ClearX, top_ + ClearY);
    const ImagePoint star[] = {{303, 92}, {403, 402}, {143, 212}, {463, 212}, {203, 402}};
    for (const ImagePoint& p : star) {
        ClickImage(p);
    }
    screen_->Click(left_ + ConnectX, top_ + ConnectY);
    std::vector<ImagePoint> closed(std::begin(star), std::end(star));
    closed.push_back(star[0]);
    ASSERT_TRUE(SurfaceShows(DrawnSurface(closed)));
    // The buttons took the focus; a click on the scroll bar's left arrow (one step down) gives it
    // back.
    screen_->Click(left_ + ScrollLeftArrowX, top_ + ScrollBarY);
    ASSERT_TRUE(SurfaceShows(DrawnSurface(closed, 89)));
    screen_->Key(XK_Home);
    screen_->Key(XK_Right, 30);
    ASSERT_TRUE(SurfaceShows(DrawnSurface(closed, 30)));
    std::filesystem::create_directories(SCREENSHOT_DIR);
    screen_->Capture(left_, top_, width_, height_).SavePng(SCREENSHOT_DIR "/turned.png");

    // End goes to 360, which draws exactly what 0 draws.
    screen_->Key(XK_End);
    EXPECT_TRUE(SurfaceShows(DrawnSurface(closed, 0)));
    CloseAndExpectExitCodeZero();
}

// The scroll bar's keys step the same way with Ctrl, Shift or Alt held, and a middle click on the
// track steps one toward the pointer, as a left click there does.
TEST_P(QuorvelOnScreen, ScrollBarStepsByOneWithModifiersHeldAndOnAMiddleClick) {
    const std::vector<ImagePoint> star = {
        {303, 92}, {403, 402}, {143, 212}, {463, 212}, {203, 402}};
    for (const ImagePoint& p : star) {
        ClickImage(p);
    }
    ASSERT_TRUE(SurfaceShows(DrawnSurface(star)));
    // The scroll bar holds the keyboard focus; keys go to the window under the pointer.
    screen_->MoveMouse(left_ + 300, top_ + 576);
    const struct {
        unsigned long modifier;
        const char* name;
    } held[] = {{XK_Control_L, "Ctrl"}, {XK_Shift_L, "Shift"}, {XK_Alt_L, "Alt"}};
    int angle = 0;
    for (const auto& [modifier, name] : held) {
        screen_->KeyDown(modifier);
        screen_->Key(XK_Right, 3);
        screen_->Key(XK_Left);
        screen_->KeyUp(modifier);
        angle += 2;
        SurfaceLook look;
        look.name = std::string("modifier-") + name;
        EXPECT_TRUE(SurfaceShows(DrawnSurface(star, angle), look)) << name << "+Right, Left";
    }
    // Far right of the thumb, on the track, and then far left of it.
    screen_->Click(left_ + ScrollBarRight - 40, top_ + ScrollBarY, 2);
    SurfaceLook right;
    right.name = "middle-click-right";
    EXPECT_TRUE(SurfaceShows(DrawnSurface(star, angle + 1), right));
    screen_->Key(XK_End);
    ASSERT_TRUE(SurfaceShows(DrawnSurface(star, 0)));
    screen_->Click(left_ + ScrollBarLeft + 40, top_ + ScrollBarY, 2);
    SurfaceLook left;
    left.name = "middle-click-left";
    EXPECT_TRUE(SurfaceShows(DrawnSurface(star, 359), left));
    CloseAndExpectExitCodeZero();
}

TEST_P(QuorvelOnScreen, ConnectWithNoPointsShowsTheErrorBoxAndGoesOn) {
    screen_->Click(left_ + ConnectX, top_ + ConnectY);
    const auto box = screen_->FindWindow("Quorvel", 10s);
    ASSERT_TRUE(box) << "no error box titled Quorvel";
    EXPECT_TRUE(program_->Running());
    // The box takes the keyboard by itself, wherever the pointer is (here over the main
    // window). The Linux program gives it X's keyboard focus; under Wine with no window manager
    // X's focus stays with the pointer, and Wine hands the keys to the active window, the box.
    if (GetParam().platform == Platform::Linux) {
        ASSERT_TRUE(e2e::WaitUntil([&] { return screen_->KeyboardFocus() == *box; }, 10s))
            << "the error box did not take the keyboard focus";
    }
    // OK is the box's default button: Return presses it.
    screen_->Key(XK_Return);
    EXPECT_TRUE(e2e::WaitUntil([&] { return !screen_->FindWindow("Quorvel", 0ms); }, 10s));
    ASSERT_TRUE(program_->Running());

    // The window still takes points and draws.
    ClickImage({100, 100});
    ClickImage({200, 100});
    EXPECT_TRUE(e2e::WaitUntil([&] { return BlackPixels() > 90; }, 10s));
    CloseAndExpectExitCodeZero();
}

// The error box is a message box: a fixed size, a title bar whose one button closes it, and an
// OK button with its text alone. What a window manager puts in the title bar it reads from the
// Motif hints (decorations and functions; neither may offer minimising or maximising) and from
// the size limits.
TEST_P(QuorvelOnScreen, TheErrorBoxCanOnlyBeClosedAndItsOkHasNoIcon) {
    screen_->Click(left_ + ConnectX, top_ + ConnectY);
    const auto box = screen_->FindWindow("Quorvel", 10s);
    ASSERT_TRUE(box) << "no error box titled Quorvel";

    // _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
    constexpr unsigned long kFunctionsGiven = 1, kDecorationsGiven = 2;
    constexpr unsigned long kAll = 1;
    constexpr unsigned long kFunctionMinimise = 8, kFunctionMaximise = 16, kFunctionClose = 32;
    constexpr unsigned long kDecorationMinimise = 32, kDecorationMaximise = 64;
    const auto motif = screen_->Property32(*box, "_MOTIF_WM_HINTS");
    if (GetParam().platform == Platform::Linux) {
        ASSERT_TRUE(motif) << "the box gives window managers no Motif hints";
    }
    if (motif) {
        ASSERT_GE(motif->size(), 3u);
        const unsigned long flags = (*motif)[0], functions = (*motif)[1], decorations = (*motif)[2];
        EXPECT_TRUE(flags & kFunctionsGiven);
        EXPECT_TRUE(flags & kDecorationsGiven);
        EXPECT_FALSE(functions & (kAll | kFunctionMinimise | kFunctionMaximise)) << functions;
        EXPECT_TRUE(functions & kFunctionClose) << functions;
        EXPECT_FALSE(decorations & (kAll | kDecorationMinimise | kDecorationMaximise))
            << decorations;
    }
    const auto limits = screen_->Limits(*box);
    if (GetParam().platform == Platform::Linux) {
        ASSERT_TRUE(limits);
        EXPECT_GT(limits->minWidth, 0);
        EXPECT_EQ(limits->minWidth, limits->maxWidth);
        EXPECT_EQ(limits->minHeight, limits->maxHeight);
    }

    // The stop icon is at the left, the OK button at the bottom right. Once the box has painted
    // (the icon's red shows), no colour shows by the button but the blue a style may frame the
    // default button with: the desktop theme's OK icon is a green tick, small and muted.
    const auto channels = [](std::uint32_t pixel) {
        return std::array<int, 3>{static_cast<int>(pixel >> 16 & 0xFF),
                                  static_cast<int>(pixel >> 8 & 0xFF),
                                  static_cast<int>(pixel & 0xFF)};
    };
    const auto red = [&](std::uint32_t pixel) {
        const auto [r, g, b] = channels(pixel);
        return r - std::max(g, b) > 64;
    };
    const auto tinted = [&](std::uint32_t pixel) {
        const auto [r, g, b] = channels(pixel);
        return std::max({r, g, b}) - std::min({r, g, b}) > 16 && b < std::max(r, g);
    };
    e2e::Screenshot shot;
    ASSERT_TRUE(e2e::WaitUntil(
        [&] {
            shot = screen_->CaptureWindow(*box);
            for (int y = 0; y < shot.height; ++y) {
                for (int x = 0; x < shot.width / 3; ++x) {
                    if (red(shot.At(x, y))) {
                        return true;
                    }
                }
            }
            return false;
        },
        10s))
        << "the box shows no stop icon";
    int tintedByTheButton = 0;
    for (int y = shot.height / 2; y < shot.height; ++y) {
        for (int x = shot.width / 2; x < shot.width; ++x) {
            tintedByTheButton += tinted(shot.At(x, y)) ? 1 : 0;
        }
    }
    if (tintedByTheButton != 0) {
        std::filesystem::create_directories(SCREENSHOT_DIR);
        shot.SavePng(SCREENSHOT_DIR "/error-box.png");
    }
    EXPECT_EQ(tintedByTheButton, 0) << "see " SCREENSHOT_DIR "/error-box.png";

    screen_->Key(XK_Return);
    EXPECT_TRUE(e2e::WaitUntil([&] { return !screen_->FindWindow("Quorvel", 0ms); }, 10s));
    CloseAndExpectExitCodeZero();
}

TEST_P(QuorvelOnScreen, LeftDragOutOfTheImageStillAddsThePoint) {
    // Straight below the centre (303, 262), each point turns to (302, 262 + r - 1).
    ClickImage({303, 400});
    // Press on the image, release far below it, on the scroll bar's panel.
    screen_->MoveMouse(left_ + ImageLeft + 303, top_ + ImageTop + 450);
    screen_->Press(1);
    std::this_thread::sleep_for(50ms);
    screen_->MoveMouse(left_ + ImageLeft + 303, top_ + 590);
    std::this_thread::sleep_for(50ms);
    screen_->Release(1);
    // The release point (303, 559) lies below the surface; the line from (302, 399) toward
    // (302, 558) is drawn clipped, down to the bottom row.
    EXPECT_TRUE(ImageShows({{{302, 399}, Black}, {{302, 450}, Black}, {{302, 523}, Black}}));
    EXPECT_EQ(BlackPixels(), static_cast<std::size_t>(ImageHeight - 399));
    CloseAndExpectExitCodeZero();
}

// A right press on another control leaves the release to what lies under the pointer: pressed on
// the edit box or on the scroll bar and released over the drawing area, it adds a point there,
// and no context menu opens in the way of the next click. Released over the edit box, it opens
// the edit box's menu; once that is closed, right clicks on the drawing area add their points.
TEST_P(QuorvelOnScreen, ARightPressOnAnotherControlLeavesTheReleaseToTheDrawingArea) {
    const struct {
        const char* control;
        int x, y; // in the window
        ImagePoint released;
    } presses[] = {{"edit box", EditX, EditY, {150, 200}},
                   {"scroll bar", 300, ScrollBarY, {250, 300}}};
    std::vector<ImagePoint> points;
    for (const auto& press : presses) {
        SCOPED_TRACE(press.control);
        screen_->MoveMouse(left_ + press.x, top_ + press.y);
        std::this_thread::sleep_for(30ms);
        screen_->Press(3);
        std::this_thread::sleep_for(30ms);
        screen_->MoveMouse(left_ + ImageLeft + press.released.x,
                           top_ + ImageTop + press.released.y);
        std::this_thread::sleep_for(30ms);
        screen_->Release(3);
        std::this_thread::sleep_for(30ms);
        points.push_back(press.released);
    }
    const int windows = screen_->ViewableWindows();
    screen_->Click(left_ + EditX, top_ + EditY, 3);
    EXPECT_TRUE(e2e::WaitUntil([&] { return screen_->ViewableWindows() > windows; }, 10s))
        << "no menu opened";
    screen_->Key(XK_Escape);
    EXPECT_TRUE(e2e::WaitUntil([&] { return screen_->ViewableWindows() == windows; }, 10s))
        << "the menu did not close";
    points.push_back({350, 100});
    ClickImage(points.back(), 3);
    points.push_back({450, 150});
    ClickImage(points.back(), 3);
    EXPECT_TRUE(SurfaceShows(DrawnSurface(points), {.name = "right-press-on-another-control"}));
    CloseAndExpectExitCodeZero();
}

TEST_P(QuorvelOnScreen, EveryReleaseOnTheDrawingAreaAddsOnePointWhileTheWindowIsResized) {
    // Into the screen's corner, so that the window can grow within the screen.
    ASSERT_TRUE(MoveToTheCorner());
    std::mt19937 random(8);
    const auto between = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high - 1)(random);
    };
    // Each round queues clicks faster than they are drawn, with the window resized in steps
    // among them, as a window manager resizes it while the user drags its corner. Every other
    // click lands inside the surface whatever the size; the ones between fall anywhere right of
    // the columns and below the buttons, on the drawing area as it then stands, on the bottom
    // panel or outside the window. So each point lost or added changes two lines in the surface.
    //
    // Windows hands a click to the window under it when the program reads it, not when it is
    // made; Wine takes in a resize by another X client as it reads the X events, ahead of the
    // clicks still queued before it. So a click made before a resize can meet the new layout.
    // The Windows program gets each burst of clicks taken before the resize after it, and each
    // resize taken before the next burst. Under Wine it takes a click in some 25 ms, where the
    // Linux program takes hundreds a second; it gets shorter bursts, and fewer rounds of fewer
    // clicks.
    const bool waitForEachResize = GetParam().platform == Platform::Windows;
    const int rounds = waitForEachResize ? 3 : 5;
    const int clicks = waitForEachResize ? 160 : 400;
    const int burst = waitForEachResize ? 20 : 50;
    for (int round = 0; round < rounds; ++round) {
        screen_->QueueClick(ClearX, ClearY);
        std::vector<ImagePoint> landed;
        int width = 736;
        int height = 596;
        // Waits until the part of the surface the window shows at its present size has every
        // point so far.
        const auto burstTaken = [&] {
            screen_->Sync();
            // Each look at the screen holds up the X server the program draws through.
            return SurfaceShows(
                DrawnSurface(landed),
                {.visible = {std::min(ImageWidth, width - ImageLeft),
                             std::min(ImageHeight, height - BottomPanelHeight - ImageTop)},
                 .interval = 100ms,
                 .name = "burst"});
        };
        for (int i = 0; i < clicks; ++i) {
            if (i % burst == burst / 2) {
                if (waitForEachResize) {
                    ASSERT_TRUE(burstTaken())
                        << "round " << round << ", " << landed.size() << " points landed";
                }
                width = between(600, 1250);
                height = between(500, 1000);
                screen_->QueueMoveResize(window_, 0, 0, width, height);
                if (waitForEachResize) {
                    screen_->Sync();
                    ASSERT_TRUE(BottomPanelReaches(width, height));
                }
            }
            int x = 0;
            int y = 0;
            unsigned button = 1;
            if (i % 2 == 0) {
                x = ImageLeft + between(0, 400);
                y = ImageTop + between(0, 380);
            } else {
                // Anywhere but on the scroll bar, which would turn the figure.
                do {
                    x = between(ImageLeft, std::min(width + 60, ScreenWidth));
                    y = between(ImageTop, std::min(height + 60, ScreenHeight));
                } while (x >= ScrollBarLeft && x < ScrollBarRight &&
                         y >= height - ScrollBarTopFromBottom &&
                         y < height - ScrollBarBottomFromBottom);
                button = i % 4 == 1 ? 1 : 3;
            }
            screen_->QueueClick(x, y, button);
            if (x < width && y < height - BottomPanelHeight) {
                landed.push_back({x - ImageLeft, y - ImageTop});
            }
        }
        if (waitForEachResize) {
            ASSERT_TRUE(burstTaken())
                << "round " << round << ", " << landed.size() << " points landed";
        }
        // Back to a size that shows the whole surface.
        screen_->QueueMoveResize(window_, 0, 0, 736, 596);
        screen_->Sync();
        EXPECT_TRUE(SurfaceShows(DrawnSurface(landed)))
            << "round " << round << ", " << landed.size() << " points landed";
    }
    CloseAndExpectExitCodeZero();
}

TEST_P(QuorvelOnScreen, IgnoresItsCommandLine) {
    const e2e::Screenshot plain = CaptureWindow();
    CloseAndExpectExitCodeZero();
    // Qt's own options among them, which Qt would otherwise take for itself.
    Start(GetParam(),
          {"-reverse", "-style", "windows", "-qwindowtitle", "Other", "-qwindowgeometry",
           "200x100+0+0", "-platform", "offscreen", "-stylesheet", "x.qss", "-widgetcount"});
    EXPECT_EQ(width_, 736);
    EXPECT_EQ(height_, 596);
    // The same picture, once the Windows program's scroll bar, which has the focus, shows its
    // thumb in the same phase of blinking.
    e2e::Screenshot shown;
    if (!e2e::WaitUntil(
            [&] {
                shown = CaptureWindow();
                return shown.pixels == plain.pixels;
            },
            5s)) {
        std::filesystem::create_directories(SCREENSHOT_DIR);
        plain.SavePng(SCREENSHOT_DIR "/command-line-none.png");
        shown.SavePng(SCREENSHOT_DIR "/command-line-ignored.png");
        ADD_FAILURE() << "the window looks different; see " SCREENSHOT_DIR "/command-line-*.png";
    }
    CloseAndExpectExitCodeZero();
}

// The right and middle buttons do not hold the mouse: their release belongs to whatever lies
// under the pointer when it is made. Over another program's window that covers the drawing area,
// that is the other window, and no point is added; back over the drawing area, it is the drawing
// area's, and one is. The X server delivers every release to the window pressed, and the program
// reads where the pointer was from the server's own events, from XInput 2 or, without it, from
// the core protocol. (Under Wine the Windows program gets such a release all the same: Wine
// hands it to the window of its own that the server sent it to, and knows nothing of other
// programs' windows. On Windows the system sends it to the window under the pointer.)
TEST_P(LinuxProgramOnScreen, RightAndMiddleReleasesOverAnotherProgramsWindowAddNoPoint) {
    const auto onScreen = [&](ImagePoint p) {
        return std::pair{left_ + ImageLeft + p.x, top_ + ImageTop + p.y};
    };
    const auto moveTo = [&](ImagePoint p) {
        const auto [x, y] = onScreen(p);
        screen_->MoveMouse(x, y);
        std::this_thread::sleep_for(30ms);
    };
    constexpr std::uint32_t OtherColour = 0x3060C0;
    const auto showOther = [&](ImagePoint from, ImagePoint to) {
        const auto [x, y] = onScreen(from);
        const e2e::WindowId other =
            screen_->ShowOtherWindow({x, y, to.x - from.x, to.y - from.y}, OtherColour);
        EXPECT_TRUE(e2e::WaitUntil([&] { return ImagePixel(from) == OtherColour; }, 10s))
            << "the other window did not show";
        return other;
    };

    for (const char* protocol : {"XInput 2", "core"}) {
        SCOPED_TRACE(protocol);
        if (protocol != std::string("XInput 2")) {
            CloseAndExpectExitCodeZero();
            Start(GetParam(), {}, {"QT_XCB_NO_XI2=1"});
        }
        std::vector<ImagePoint> points{{100, 100}};
        ClickImage(points.back());
        // Over the right part of the drawing area.
        const e2e::WindowId cover = showOther({350, 0}, {ImageWidth, ImageHeight});
        int row = 0;
        for (const unsigned button : {2u, 3u}) {
            SCOPED_TRACE(button);
            // Pressed on the drawing area, released over the other window.
            moveTo({200, 150 + row});
            screen_->Press(button);
            moveTo({450, 150 + row});
            screen_->Release(button);
            // Pressed on the drawing area, moved over the other window and back, released on
            // the drawing area.
            moveTo({200, 200 + row});
            screen_->Press(button);
            moveTo({450, 200 + row});
            points.push_back({210, 220 + row});
            moveTo(points.back());
            screen_->Release(button);
            // The other window comes up under the pointer between the press and the release.
            moveTo({300, 300 + row});
            screen_->Press(button);
            const e2e::WindowId popped = showOther({280, 280 + row}, {320, 320 + row});
            screen_->Release(button);
            screen_->DestroyWindow(popped);
            row += 50;
        }
        screen_->DestroyWindow(cover);
        points.push_back({100, 450});
        ClickImage(points.back());
        EXPECT_TRUE(SurfaceShows(DrawnSurface(points), {.name = "released-over-another-window"}));
    }
    CloseAndExpectExitCodeZero();
}

TEST_P(LinuxProgramOnScreen, EndsWithZeroWhenAnotherProgramDestroysTheWindow) {
    screen_->DestroyWindow(window_);
    EXPECT_EQ(program_->WaitForExit(20s), std::optional<int>(0));
}

TEST_P(LinuxProgramOnScreen, EndsWithZeroWhenAnotherProgramKillsItsConnection) {
    screen_->KillClient(window_);
    EXPECT_EQ(program_->WaitForExit(20s), std::optional<int>(0));
}

// A session manager ends programs with SIGTERM, a terminal with SIGINT or SIGHUP: the program
// ends through its event loop, as a closed window ends it, with 0.
TEST_P(LinuxProgramOnScreen, EndsWithZeroOnTheSignalsThatAskItToEnd) {
    ClickImage({100, 100});
    ASSERT_EQ(::kill(program_->Pid(), SIGTERM), 0);
    EXPECT_EQ(program_->WaitForExit(20s), std::optional<int>(0));
    for (const int signal : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        Start(GetParam());
        ASSERT_EQ(::kill(program_->Pid(), signal), 0);
        EXPECT_EQ(program_->WaitForExit(20s), std::optional<int>(0));
    }
}

// A Return typed as the error box appears, before the window system has given the box the
// keyboard, belongs to the box: it presses OK, and is not lost on the window the box blocks.
TEST_P(QuorvelOnScreen, AReturnTypedAheadIntoTheOpeningErrorBoxPressesOk) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE(attempt);
        // The key goes the moment the box is mapped, before the program has given it the focus.
        // The watch is on from the release that presses Connect, with no pause after it.
        screen_->MoveMouse(left_ + ConnectX, top_ + ConnectY);
        std::this_thread::sleep_for(20ms);
        screen_->Press(1);
        std::this_thread::sleep_for(20ms);
        screen_->WatchMaps();
        screen_->Release(1);
        ASSERT_TRUE(screen_->KeyAtNextMap(XK_Return, program_->Pid(), 10s))
            << "no window was mapped";
        EXPECT_TRUE(e2e::WaitUntil([&] { return !screen_->FindWindow("Quorvel", 0ms); }, 5s))
            << "the Return was lost: the box is still open";
        ASSERT_TRUE(program_->Running());
        // A box left open is closed for the next attempt.
        if (screen_->FindWindow("Quorvel", 0ms)) {
            screen_->Key(XK_Return);
            ASSERT_TRUE(e2e::WaitUntil([&] { return !screen_->FindWindow("Quorvel", 0ms); }, 10s));
        }
    }
    CloseAndExpectExitCodeZero();
}

// A Return a script types at the error box, as scripts type at a window they name, presses OK
// through the keyboard and closes the box; its release, sent to the box that is gone, is lost.
// The server then holds Return down and repeats it, each time as a release and a press with one
// time stamp, at the Connect button, which has the focus again. A key held down presses a button
// once, however the program is held up while the repeats queue and however they are read: the
// figure keeps the points clicked and no more.
TEST_P(LinuxProgramOnScreen, AReturnLeftHeldDownAfterTheErrorBoxAddsNoPoint) {
    // Repeats fast enough that each hold-up queues hundreds of them.
    screen_->SetKeyRepeat(100ms, 4ms);
    screen_->Click(left_ + ConnectX, top_ + ConnectY);
    const auto box = screen_->FindWindow("Quorvel", 10s);
    ASSERT_TRUE(box) << "no error box titled Quorvel";
    ASSERT_TRUE(e2e::WaitUntil([&] { return screen_->KeyboardFocus() == *box; }, 10s));
    screen_->KeyAsAScriptTypesIt(*box, XK_Return);
    ASSERT_TRUE(e2e::WaitUntil([&] { return !screen_->FindWindow("Quorvel", 0ms); }, 10s))
        << "the Return did not press OK";
    const std::vector<ImagePoint> points = {{100, 100}, {500, 120}, {300, 450}};
    for (const ImagePoint& p : points) {
        ClickImage(p);
    }
    // Held up now and then, as a debugger or a suspended desktop holds a program.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(::kill(program_->Pid(), SIGSTOP), 0);
        std::this_thread::sleep_for(500ms);
        ASSERT_EQ(::kill(program_->Pid(), SIGCONT), 0);
        std::this_thread::sleep_for(40ms);
    }
    screen_->KeyUp(XK_Return);
    // Repeats as a program held up or kept waiting for the processor may read them: each
    // release read and handled before the press that goes with it has come in.
    constexpr unsigned long kFirstRepeat = 100000;
    for (unsigned long time = kFirstRepeat; time < kFirstRepeat + 10 * 4; time += 4) {
        screen_->SendKey(window_, XK_Return, false, time);
        std::this_thread::sleep_for(30ms);
        screen_->SendKey(window_, XK_Return, true, time);
        std::this_thread::sleep_for(30ms);
    }
    screen_->SendKey(window_, XK_Return, false, kFirstRepeat + 10 * 4);
    // A Connect more would close the figure back to its first point.
    EXPECT_TRUE(SurfaceShows(DrawnSurface(points), {.name = "held-return"}));
    EXPECT_FALSE(screen_->FindWindow("Quorvel", 0ms)) << "an error box is open";
    ASSERT_TRUE(program_->Running());
    CloseAndExpectExitCodeZero();
}

// What only the Windows program has: a Windows session that ends, and other Windows programs
// that end it. (Under Wine the X window is Wine's: another X client destroying it takes the
// picture away but leaves the Windows window, which Wine does not close.)
class WindowsProgramOnScreen : public QuorvelOnScreen {};

TEST_P(WindowsProgramOnScreen, EndsWithZeroWhenAnotherProgramEndsIt) {
    ClickImage({100, 100});
    // taskkill without /f asks the program's windows to close.
    EXPECT_EQ(e2e::RunWindowsTool({"taskkill", "/im", "Quorvel.exe"}, screen_->Name()), 0);
    EXPECT_EQ(program_->WaitForExit(20s), std::optional<int>(0));
}

TEST_P(WindowsProgramOnScreen, EndsWithZeroAtTheEndOfTheSession) {
    ClickImage({100, 100});
    EXPECT_EQ(e2e::RunWindowsTool({"wineboot", "--end-session"}, screen_->Name()), 0);
    EXPECT_EQ(program_->WaitForExit(20s), std::optional<int>(0));
}

// On a scaled screen, each pixel of the surface is drawn over the screen pixels its scaled
// square covers, and a click lands on the surface pixel drawn under the pointer. The Linux
// program is scaled by Qt's scale factor, the Windows program by the display's scale.
class ScaledScreen : public OnScreen,
                     public testing::WithParamInterface<std::tuple<ProgramUnderTest, double>> {
protected:
    void SetUp() override {
        const ProgramUnderTest& tested = std::get<ProgramUnderTest>(GetParam());
        scale_ = std::get<double>(GetParam());
        // Room for the window at twice its size.
        screen_ = std::make_unique<e2e::VirtualScreen>(1600, 1280);
        if (tested.platform == Platform::Windows) {
            windowsScale_ = scale_;
            Start(tested);
        } else {
            Start(tested, {}, {"QT_SCALE_FACTOR=" + std::to_string(scale_)});
        }
        // Scaled up, the window would reach past the screen's edges.
        ASSERT_TRUE(MoveToTheCorner());
    }

    void ClickSurface(ImagePoint p, unsigned button = 1) const {
        screen_->Click(left_ + Device(ImageLeft + p.x), top_ + Device(ImageTop + p.y), button);
    }

    // Waits until every surface pixel shows, at the screen pixel under its centre, its colour.
    ::testing::AssertionResult ScaledSurfaceShows(const std::vector<std::uint32_t>& expected) {
        std::size_t differing = 0;
        std::string first;
        e2e::Screenshot shot;
        const bool shown = e2e::WaitUntil(
            [&] {
                shot = CaptureWindow();
                differing = 0;
                for (int y = 0; y < ImageHeight; ++y) {
                    for (int x = 0; x < ImageWidth; ++x) {
                        const std::uint32_t wanted =
                            expected[static_cast<std::size_t>(y * ImageWidth + x)];
                        const bool wrong = shot.At(left_ + Device(ImageLeft + x),
                                                   top_ + Device(ImageTop + y)) != wanted;
                        if (wrong && differing++ == 0) {
                            first =
                                "surface pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                "), at screen pixel (" + std::to_string(Device(ImageLeft + x)) +
                                ", " + std::to_string(Device(ImageTop + y)) +
                                ") of the window, is not " + (wanted == Black ? "black" : "white");
                        }
                    }
                }
                return differing == 0;
            },
            20s);
        if (shown) {
            return ::testing::AssertionSuccess();
        }
        std::filesystem::create_directories(SCREENSHOT_DIR);
        const std::string path = SCREENSHOT_DIR "/scaled-" + std::to_string(scale_) + ".png";
        shot.SavePng(path);
        return ::testing::AssertionFailure()
               << differing << " surface pixels differ, the first: " << first << "; see " << path;
    }
};

TEST_P(ScaledScreen, AClickLandsOnTheSurfacePixelUnderThePointer) {
    // The first and the last column and row, by either button.
    const std::vector<ImagePoint> points = {{0, 100}, {0, 300}, {606, 523}, {300, 0}, {0, 0}};
    for (std::size_t i = 0; i < points.size(); ++i) {
        ClickSurface(points[i], i % 2 == 0 ? 1 : 3);
    }
    EXPECT_TRUE(ScaledSurfaceShows(DrawnSurface(points)));
    // Drawn where they belong or not, the steep and the shallow lines are drawn in whole pixels,
    // never smoothed: every screen pixel wholly inside the surface shows black or white.
    const e2e::Screenshot shot = CaptureWindow();
    const auto first = [&](int logical) { return static_cast<int>(std::ceil(logical * scale_)); };
    std::size_t blended = 0;
    for (int y = first(ImageTop); y < first(ImageTop + ImageHeight) - 1; ++y) {
        for (int x = first(ImageLeft); x < first(ImageLeft + ImageWidth) - 1; ++x) {
            const std::uint32_t pixel = shot.At(left_ + x, top_ + y);
            blended += pixel != Black && pixel != White;
        }
    }
    EXPECT_EQ(blended, 0u);
    CloseAndExpectExitCodeZero();
}

// The same clicks and the same keys on the scroll bar, given to every program one after the
// other, show the same surface, byte for byte, and it is the one the program's own drawing code
// draws: at angles around the circle, with turned lines that leave the surface, and a point
// released below it.
class SamePixels : public OnScreen,
                   public testing::WithParamInterface<std::vector<ProgramUnderTest>> {};

TEST_P(SamePixels, EveryProgramShowsTheSameSurfaceAtEveryAngle) {
    // The corners and the middles of the edges leave the surface at most angles.
    std::vector<ImagePoint> points = {{0, 0},     {606, 0},   {606, 523}, {0, 523},
                                      {303, 262}, {520, 60},  {40, 470},  {303, 0},
                                      {0, 262},   {606, 262}, {303, 523}, {150, 131}};
    // Released on the bottom panel, after a press on the surface: a point below the surface.
    const ImagePoint belowPress{303, 450};
    const ImagePoint belowRelease{303, 590 - ImageTop};
    points.push_back(belowRelease);

    // Each angle, and the keys on the scroll bar that reach it from the one before.
    struct Turn {
        int angle;
        unsigned long key;
        int times;
    };
    const Turn turns[] = {{0, 0, 0},          {1, XK_Right, 1},    {45, XK_Right, 44},
                          {90, XK_Right, 45}, {137, XK_Right, 47}, {360, XK_End, 1},
                          {359, XK_Left, 1},  {0, XK_Home, 1}};

    // What each program showed at each turn.
    std::map<Platform, std::vector<e2e::Screenshot>> shown;
    for (const ProgramUnderTest& tested : GetParam()) {
        const std::string platform = e2e::PlatformName(tested.platform);
        SCOPED_TRACE(platform);
        Start(tested);
        if (HasFatalFailure()) {
            return;
        }
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            ClickImage(points[i], i % 2 == 0 ? 1 : 3);
        }
        screen_->MoveMouse(left_ + ImageLeft + belowPress.x, top_ + ImageTop + belowPress.y);
        screen_->Press(1);
        std::this_thread::sleep_for(50ms);
        screen_->MoveMouse(left_ + ImageLeft + belowRelease.x, top_ + ImageTop + belowRelease.y);
        std::this_thread::sleep_for(50ms);
        screen_->Release(1);
        // The keys go to the window under the pointer; the scroll bar has the focus in it.
        screen_->MoveMouse(left_ + 300, top_ + ScrollBarY);
        for (const Turn& turn : turns) {
            if (turn.times > 0) {
                screen_->Key(turn.key, turn.times);
            }
            e2e::Screenshot shot;
            EXPECT_TRUE(SurfaceShows(
                DrawnSurface(points, turn.angle % 360),
                {.shown = &shot, .name = "same-" + platform + "-" + std::to_string(turn.angle)}))
                << "at " << turn.angle << " degrees";
            shown[tested.platform].push_back(std::move(shot));
        }
        CloseAndExpectExitCodeZero();
    }

    // Then every other program's pictures against the first program's.
    const std::vector<e2e::Screenshot>& first = shown.begin()->second;
    for (auto other = std::next(shown.begin()); other != shown.end(); ++other) {
        const auto& [platform, pictures] = *other;
        for (std::size_t i = 0; i < std::size(turns); ++i) {
            std::size_t differing = 0;
            for (std::size_t p = 0; p < first[i].pixels.size(); ++p) {
                differing += pictures[i].pixels[p] != first[i].pixels[p];
            }
            EXPECT_EQ(differing, 0u) << e2e::PlatformName(platform) << " against "
                                     << e2e::PlatformName(shown.begin()->first) << " at "
                                     << turns[i].angle << " degrees";
        }
    }
}

// The program under other file names: the error box's caption is the application title, the
// name cut at its first "." with every later character in lower case.
class RenamedProgram : public OnScreen, public testing::WithParamInterface<ProgramUnderTest> {
protected:
    void TearDown() override {
        OnScreen::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // A copy of the program under this name (the Windows program's with ".exe" after it).
    ProgramUnderTest Copy(const std::string& name) {
        folder_ = std::filesystem::temp_directory_path() /
                  ("quorvel-names-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        ProgramUnderTest copy = GetParam();
        const std::filesystem::path to =
            folder_ / (name + (copy.platform == Platform::Windows ? ".exe" : ""));
        std::filesystem::copy_file(copy.executable, to,
                                   std::filesystem::copy_options::overwrite_existing);
        copy.executable = to.string();
        return copy;
    }

    std::filesystem::path folder_;
};

TEST_P(RenamedProgram, TheErrorBoxIsTitledByTheFileNameCutAtItsFirstDotInLowerCase) {
    const struct {
        const char* name;
        const char* title;
    } cases[] = {
        {"\u03a3\u039f\u03a6\u0399\u0391", "\u03a3\u03bf\u03c6\u03b9\u03b1"}, // ΣΟΦΙΑ: Σοφια
        {".hidden", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(Copy(c.name));
        screen_->Click(left_ + ConnectX, top_ + ConnectY);
        const auto box = screen_->FindWindow(c.title, 20s);
        EXPECT_TRUE(box) << "no error box titled \"" << c.title << "\"";
        if (box) {
            screen_->Key(XK_Return);
            EXPECT_TRUE(e2e::WaitUntil([&] { return !screen_->FindWindow(c.title, 0ms); }, 10s));
        }
        CloseAndExpectExitCodeZero();
        program_.reset();
    }
}

// The Wine prefix the Windows program runs in, made once before the tests that need it.
class WinePrefix : public testing::TestWithParam<ProgramUnderTest> {};

TEST_P(WinePrefix, IsReady) {
    ASSERT_NO_THROW(e2e::EnsureWinePrefix());
    EXPECT_TRUE(std::filesystem::is_directory(e2e::WinePrefixPath() + "/drive_c/windows"));
}

// Each suite runs on the programs of its platforms, and there may be none of them: the build may
// name no Windows program, and a program named to the tests (Programs.h) stands alone.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LinuxProgramOnScreen);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(WindowsProgramOnScreen);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(WinePrefix);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ScaledScreen);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SamePixels);

INSTANTIATE_TEST_SUITE_P(Program, QuorvelOnScreen, testing::ValuesIn(e2e::ProgramsUnderTest()),
                         ProgramName);
INSTANTIATE_TEST_SUITE_P(Program, LinuxProgramOnScreen,
                         testing::ValuesIn(e2e::ProgramsUnderTest(Platform::Linux)), ProgramName);
INSTANTIATE_TEST_SUITE_P(Program, WindowsProgramOnScreen,
                         testing::ValuesIn(e2e::ProgramsUnderTest(Platform::Windows)), ProgramName);
INSTANTIATE_TEST_SUITE_P(Program, RenamedProgram, testing::ValuesIn(e2e::ProgramsUnderTest()),
                         ProgramName);
INSTANTIATE_TEST_SUITE_P(Wine, WinePrefix,
                         testing::ValuesIn(e2e::ProgramsUnderTest(Platform::Windows)), ProgramName);

// The Linux program at fractions of Qt's scale; the Windows program at the display scales
// Windows offers, 150 % and 200 %.
std::vector<std::tuple<ProgramUnderTest, double>> ScaledPrograms() {
    std::vector<std::tuple<ProgramUnderTest, double>> scaled;
    for (const ProgramUnderTest& program : e2e::ProgramsUnderTest()) {
        const std::vector<double> scales = program.platform == Platform::Linux
                                               ? std::vector<double>{1.25, 1.5}
                                               : std::vector<double>{1.5, 2};
        for (const double scale : scales) {
            scaled.emplace_back(program, scale);
        }
    }
    return scaled;
}

INSTANTIATE_TEST_SUITE_P(Display, ScaledScreen, testing::ValuesIn(ScaledPrograms()),
                         [](const testing::TestParamInfo<ScaledScreen::ParamType>& info) {
                             const double scale = std::get<double>(info.param);
                             return (scale == 1.25  ? std::string("OneAndAQuarter_")
                                     : scale == 1.5 ? std::string("OneAndAHalf_")
                                                    : std::string("Two_")) +
                                    e2e::PlatformName(
                                        std::get<ProgramUnderTest>(info.param).platform);
                         });

// Only when there are two programs to compare.
std::vector<std::vector<ProgramUnderTest>> ProgramsToCompare() {
    const std::vector<ProgramUnderTest> programs = e2e::ProgramsUnderTest();
    if (programs.size() < 2) {
        return {};
    }
    return {programs};
}

INSTANTIATE_TEST_SUITE_P(Programs, SamePixels, testing::ValuesIn(ProgramsToCompare()),
                         [](const testing::TestParamInfo<std::vector<ProgramUnderTest>>& info) {
                             std::string name;
                             for (const ProgramUnderTest& program : info.param) {
                                 name += (name.empty() ? "" : "And") +
                                         e2e::PlatformName(program.platform);
                             }
                             return name;
                         });

} // namespace
