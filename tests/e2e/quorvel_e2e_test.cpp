// The real Quorvel on a private X server: real pointer and key events in, screen pixels out.
//
// The program and its desktop entry are those of the build, or those named by QUORVEL_EXECUTABLE
// and QUORVEL_DESKTOP_ENTRY, such as the ones a package installs.
#include "XSession.h"
#include "uMain.h"

#include <QImage>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t Black = 0x000000;
constexpr std::uint32_t White = 0xFFFFFF;

// Where the controls sit inside the window.
constexpr int ImageLeft = 129;
constexpr int ImageTop = 31;
constexpr int ImageWidth = 607;
constexpr int ImageHeight = 524;
constexpr int ConnectX = 129 + 61 + 26;
constexpr int ConnectY = 5 + 11;
constexpr int ClearX = 129 + 5 + 26;
constexpr int ClearY = 5 + 11;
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

struct ImagePoint {
    int x;
    int y;
};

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

// The drawing surface as the program draws it for these points turned by angle, 0xRRGGBB.
std::vector<std::uint32_t> DrawnSurface(const std::vector<ImagePoint>& points, int angle = 0) {
    ui::TBitmap bitmap;
    bitmap.SetWidth(ImageWidth);
    bitmap.SetHeight(ImageHeight);
    ui::TCanvas& canvas = *bitmap.Canvas();
    canvas.FillRect(ui::Rect(0, 0, ImageWidth, ImageHeight));
    const ui::TPoint centre(ImageWidth / 2, ImageHeight / 2);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const ui::TPoint p = TurnPoint(angle, ui::TPoint(points[i].x, points[i].y), centre);
        if (i == 0) {
            canvas.MoveTo(p.x, p.y);
        } else {
            canvas.LineTo(p.x, p.y);
        }
    }
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < ImageHeight; ++y) {
        for (int x = 0; x < ImageWidth; ++x) {
            pixels.push_back(bitmap.Pixels().Row(y)[x] & 0xFFFFFFu);
        }
    }
    return pixels;
}

class QuorvelOnScreen : public testing::Test {
protected:
    void SetUp() override { Start(); }

    // Starts the program and waits for its window and the window's first paint.
    void Start(const std::vector<std::string>& arguments = {},
               const std::vector<std::string>& environment = {}) {
        if (!screen_) {
            screen_ = std::make_unique<e2e::VirtualScreen>();
        }
        program_ = std::make_unique<e2e::Program>(
            *screen_, FromEnvironment("QUORVEL_EXECUTABLE", QUORVEL_PATH), arguments, environment);
        const auto window = screen_->FindWindow("Form1", 20s);
        ASSERT_TRUE(window) << "no window titled Form1 appeared";
        window_ = *window;
        const e2e::ScreenRect geometry = screen_->Geometry(window_);
        left_ = geometry.x;
        top_ = geometry.y;
        width_ = geometry.width;
        height_ = geometry.height;
        // Let the first paint land before looking at pixels.
        ASSERT_TRUE(e2e::WaitUntil([&] { return ImagePixel({0, 0}) == White; }, 10s));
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
    ::testing::AssertionResult SurfaceShows(const std::vector<std::uint32_t>& expected) const {
        std::size_t differing = 0;
        const bool shown = e2e::WaitUntil(
            [&] {
                const e2e::Screenshot shot = CaptureImage();
                differing = 0;
                for (std::size_t i = 0; i < expected.size(); ++i) {
                    differing += shot.pixels[i] != expected[i];
                }
                return differing == 0;
            },
            30s);
        if (shown) {
            return ::testing::AssertionSuccess();
        }
        // Both pictures, to look at.
        std::filesystem::create_directories(SCREENSHOT_DIR);
        CaptureImage().SavePng(SCREENSHOT_DIR "/surface-shown.png");
        e2e::Screenshot wanted{0, 0, ImageWidth, ImageHeight, expected};
        wanted.SavePng(SCREENSHOT_DIR "/surface-expected.png");
        return ::testing::AssertionFailure()
               << differing << " pixels differ; see " SCREENSHOT_DIR "/surface-*.png";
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
    e2e::WindowId window_ = 0;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    // Screen pixels a window pixel spans.
    double scale_ = 1;
};

TEST_F(QuorvelOnScreen, WindowAppearsWithItsControls) {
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

TEST_F(QuorvelOnScreen, WindowShowsTheProgramIconAndTheClassItsDesktopEntryNames) {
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

    // A launcher that started the program from its entry knows the window by this class.
    const std::optional<std::string> startupClass = DesktopEntryValue("StartupWMClass");
    ASSERT_TRUE(startupClass) << "the desktop entry names no StartupWMClass";
    const std::optional<e2e::WindowClass> windowClass = screen_->Class(window_);
    ASSERT_TRUE(windowClass) << "the window has no WM_CLASS";
    EXPECT_EQ(windowClass->name, *startupClass);
    EXPECT_EQ(windowClass->instance, *startupClass);
    CloseAndExpectExitCodeZero();
}

TEST_F(QuorvelOnScreen, ClicksDrawTheOpenPolyline) {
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

TEST_F(QuorvelOnScreen, ScrollBarTurnsTheFigure) {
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

TEST_F(QuorvelOnScreen, ConnectWithNoPointsShowsTheErrorBoxAndGoesOn) {
    screen_->Click(left_ + ConnectX, top_ + ConnectY);
    const auto box = screen_->FindWindow("Quorvel", 10s);
    ASSERT_TRUE(box) << "no error box titled Quorvel";
    EXPECT_TRUE(program_->Running());
    // The box takes the keyboard by itself, wherever the pointer is (here over the drawing area).
    ASSERT_TRUE(e2e::WaitUntil([&] { return screen_->KeyboardFocus() == *box; }, 10s))
        << "the error box did not take the keyboard focus";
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

TEST_F(QuorvelOnScreen, LeftDragOutOfTheImageStillAddsThePoint) {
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

TEST_F(QuorvelOnScreen, EveryReleaseOnTheDrawingAreaAddsOnePointWhileTheWindowIsResized) {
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
    for (int round = 0; round < 5; ++round) {
        screen_->QueueClick(ClearX, ClearY);
        std::vector<ImagePoint> landed;
        int width = 736;
        int height = 596;
        for (int i = 0; i < 400; ++i) {
            if (i % 50 == 25) {
                width = between(600, 1250);
                height = between(500, 1000);
                screen_->QueueMoveResize(window_, 0, 0, width, height);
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
        // Back to a size that shows the whole surface.
        screen_->QueueMoveResize(window_, 0, 0, 736, 596);
        screen_->Sync();
        EXPECT_TRUE(SurfaceShows(DrawnSurface(landed)))
            << "round " << round << ", " << landed.size() << " points landed";
    }
    CloseAndExpectExitCodeZero();
}

TEST_F(QuorvelOnScreen, IgnoresQtsCommandLineOptions) {
    const e2e::Screenshot plain = screen_->Capture(left_, top_, width_, height_);
    CloseAndExpectExitCodeZero();
    Start({"-reverse", "-style", "windows", "-qwindowtitle", "Other", "-qwindowgeometry",
           "200x100+0+0", "-platform", "offscreen", "-stylesheet", "x.qss", "-widgetcount"});
    EXPECT_EQ(width_, 736);
    EXPECT_EQ(height_, 596);
    EXPECT_EQ(screen_->Capture(left_, top_, width_, height_).pixels, plain.pixels);
    CloseAndExpectExitCodeZero();
}

TEST_F(QuorvelOnScreen, EndsWithZeroWhenAnotherProgramDestroysTheWindow) {
    screen_->DestroyWindow(window_);
    EXPECT_EQ(program_->WaitForExit(20s), std::optional<int>(0));
}

TEST_F(QuorvelOnScreen, EndsWithZeroWhenAnotherProgramKillsItsConnection) {
    screen_->KillClient(window_);
    EXPECT_EQ(program_->WaitForExit(20s), std::optional<int>(0));
}

// On a screen scaled by a fraction, each pixel of the surface is drawn over the screen pixels
// its scaled square covers, and a click lands on the surface pixel drawn under the pointer.
class ScaledScreen : public QuorvelOnScreen, public testing::WithParamInterface<double> {
protected:
    void SetUp() override {
        scale_ = GetParam();
        Start({}, {"QT_SCALE_FACTOR=" + std::to_string(scale_)});
        // Scaled up, the window would reach past the screen's edges.
        ASSERT_TRUE(MoveToTheCorner());
    }

    void ClickSurface(ImagePoint p, unsigned button = 1) const {
        screen_->Click(left_ + Device(ImageLeft + p.x), top_ + Device(ImageTop + p.y), button);
    }

    // Waits until every surface pixel shows, at the screen pixel under its centre, its colour.
    ::testing::AssertionResult ScaledSurfaceShows(const std::vector<std::uint32_t>& expected) {
        std::size_t differing = 0;
        const bool shown = e2e::WaitUntil(
            [&] {
                const e2e::Screenshot shot = screen_->Capture(left_, top_, width_, height_);
                differing = 0;
                for (int y = 0; y < ImageHeight; ++y) {
                    for (int x = 0; x < ImageWidth; ++x) {
                        differing +=
                            shot.At(left_ + Device(ImageLeft + x), top_ + Device(ImageTop + y)) !=
                            expected[static_cast<std::size_t>(y * ImageWidth + x)];
                    }
                }
                return differing == 0;
            },
            20s);
        if (shown) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << differing << " surface pixels differ";
    }
};

TEST_P(ScaledScreen, AClickLandsOnTheSurfacePixelUnderThePointer) {
    // The first and the last column and row, by either button.
    const std::vector<ImagePoint> points = {{0, 100}, {0, 300}, {606, 523}, {300, 0}, {0, 0}};
    for (std::size_t i = 0; i < points.size(); ++i) {
        ClickSurface(points[i], i % 2 == 0 ? 1 : 3);
    }
    EXPECT_TRUE(ScaledSurfaceShows(DrawnSurface(points)));
    CloseAndExpectExitCodeZero();
}

INSTANTIATE_TEST_SUITE_P(Fractional, ScaledScreen, testing::Values(1.25, 1.5),
                         [](const testing::TestParamInfo<double>& info) {
                             return info.param == 1.25 ? std::string("OneAndAQuarter")
                                                       : std::string("OneAndAHalf");
                         });

} // namespace
