// Frames shown while the Right key turns the figure, measured on the real program under Xvfb.
//
// For each figure size it starts quorvel_probe (the program with a start-up fill of the columns
// and a log of its scroll-bar changes and image paints; see quorvel_probe.cpp) on a private X
// server, clicks the last point in for real, and then, with real XTest key events, either holds
// Right down while the server repeats it (`--mode hold`, the default) or presses and releases it
// (`--mode presses`), `--rate` times a second for `--seconds`. Once the screen has settled it
// closes the window and reads the log. It prints per run:
//   steps/s    scroll-bar changes finished per second while the key was held
//   frames/s   image paints per second while the key was held, and the longest wait between two
//   behind     at the moment the input stopped, how many steps the picture on the screen was behind
//              the scroll bar's position then, and behind the position the input leads to (the
//              one the program reaches once it has worked through every key press)
//   catch-up   how long after the input stopped the last frame came
//   screen     whether the settled screen shows the program's last picture (hash of the pixels)
//
//   held_key_frames [--points 10000,100000] [--mode hold|presses] [--rate 60] [--seconds 4]
//                   [--figure spread]   (a family of Figures.h: the points loaded at start-up)
//                   [--program PATH]   (another build of quorvel_probe)
#include "PictureHash.h"
#include "XSession.h"

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Where the drawing area sits inside the window.
constexpr int ImageLeft = 129;
constexpr int ImageTop = 31;
constexpr int ImageWidth = 607;
constexpr int ImageHeight = 524;

struct Options {
    std::vector<int> points{10000, 100000};
    bool hold = true;
    int rate = 60;
    double seconds = 4;
    std::string program = QUORVEL_PROBE_PATH;
    std::string figure = "spread";
};

struct Event {
    std::int64_t nanoseconds;
    int position;
};

struct Log {
    std::vector<Event> changes;
    std::vector<Event> paints;
    int points = -1;
    std::uint64_t picture = 0;
};

std::int64_t Nanoseconds(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

Log ReadLog(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("the program wrote no log to " + path);
    }
    Log log;
    std::string what;
    while (in >> what) {
        if (what == "points") {
            in >> log.points;
        } else if (what == "picture") {
            in >> log.picture;
        } else {
            Event event{};
            in >> event.nanoseconds >> event.position;
            (what == "change" ? log.changes : log.paints).push_back(event);
        }
    }
    return log;
}

// The position of the last event at or before t, or -1.
int PositionAt(const std::vector<Event>& events, std::int64_t t) {
    int position = -1;
    for (const Event& event : events) {
        if (event.nanoseconds <= t) {
            position = event.position;
        }
    }
    return position;
}

// The processor time a process has used, in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The fields after the command name, which is in parentheses and may hold blanks.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long user = 0;
    long system = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) {
            user = std::stol(field);
        } else if (i == 15) {
            system = std::stol(field);
            break;
        }
    }
    return user + system;
}

std::uint64_t ScreenHash(const e2e::Screenshot& shot) {
    return bench::HashPixels(bench::EmptyPictureHash, shot.pixels.data(), shot.pixels.size());
}

void Measure(const Options& options, int points) {
    e2e::VirtualScreen screen;
    const auto interval = std::chrono::milliseconds(1000 / options.rate);
    screen.SetKeyRepeat(250ms, interval);
    const std::string logPath =
        "/tmp/held_key_frames." + std::to_string(getpid()) + "." + std::to_string(points) + ".log";
    std::remove(logPath.c_str());
    e2e::Program program(screen, options.program, {},
                         {"QUORVEL_PROBE_POINTS=" + std::to_string(points),
                          "QUORVEL_PROBE_LOG=" + logPath,
                          "QUORVEL_PROBE_FIGURE=" + options.figure});
    const auto window = screen.FindWindow("Form1", 30s);
    if (!window) {
        throw std::runtime_error("no window titled Form1 appeared");
    }
    const e2e::ScreenRect frame = screen.Geometry(*window);
    const auto capture = [&] {
        return screen.Capture(frame.x + ImageLeft, frame.y + ImageTop, ImageWidth, ImageHeight);
    };
    // Waits until the program has been idle and the drawing area unchanged for `quiet`: a
    // program working through queued input may leave the screen alone for seconds.
    const auto settle = [&](std::chrono::milliseconds quiet) {
        std::uint64_t lastShown = ScreenHash(capture());
        long lastBusy = CpuTicks(program.Pid());
        auto since = Clock::now();
        while (Clock::now() - since < quiet) {
            std::this_thread::sleep_for(100ms);
            const std::uint64_t shown = ScreenHash(capture());
            const long busy = CpuTicks(program.Pid());
            if (shown != lastShown || busy > lastBusy + 1) {
                since = Clock::now();
            }
            lastShown = shown;
            lastBusy = busy;
        }
    };
    settle(1s);
    // The last point, clicked in; it draws the whole figure.
    screen.Click(frame.x + ImageLeft + 100, frame.y + ImageTop + 100);
    settle(1s);
    // Keys go to the window under the pointer: over the scroll bar's panel.
    screen.MoveMouse(frame.x + 300, frame.y + 576);
    std::this_thread::sleep_for(200ms);

    const auto start = Clock::now();
    const auto duration =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.seconds));
    if (options.hold) {
        screen.KeyDown(XK_Right);
        std::this_thread::sleep_until(start + duration);
        screen.KeyUp(XK_Right);
    } else {
        for (int i = 0; Clock::now() < start + duration; ++i) {
            std::this_thread::sleep_until(start + i * interval);
            screen.KeyDown(XK_Right);
            screen.KeyUp(XK_Right);
        }
    }
    const auto stop = Clock::now();
    settle(2s);
    const std::uint64_t shown = ScreenHash(capture());
    screen.RequestClose(*window);
    if (program.WaitForExit(60s) != std::optional<int>(0)) {
        throw std::runtime_error("the program did not close cleanly");
    }
    const Log log = ReadLog(logPath);
    std::remove(logPath.c_str());

    const std::int64_t t0 = Nanoseconds(start);
    const std::int64_t t1 = Nanoseconds(stop);
    // While held: from the first change once the key repeats (presses come at the rate from the
    // start) to the moment the input stopped.
    const std::int64_t repeating = t0 + (options.hold ? Nanoseconds(Clock::time_point(250ms)) : 0);
    std::int64_t first = t1;
    for (const Event& change : log.changes) {
        if (change.nanoseconds > repeating) {
            first = std::min(first, change.nanoseconds);
        }
    }
    int steps = 0;
    for (const Event& change : log.changes) {
        steps += change.nanoseconds > first && change.nanoseconds <= t1 ? 1 : 0;
    }
    int frames = 0;
    std::int64_t previous = first;
    std::int64_t longestGap = 0;
    for (const Event& paint : log.paints) {
        if (paint.nanoseconds > first && paint.nanoseconds <= t1) {
            ++frames;
            longestGap = std::max(longestGap, paint.nanoseconds - previous);
            previous = paint.nanoseconds;
        }
    }
    longestGap = std::max(longestGap, t1 - previous);
    const double heldSeconds = static_cast<double>(t1 - first) * 1e-9;
    const int positionAtStop = PositionAt(log.changes, t1);
    const int pictureAtStop = PositionAt(log.paints, t1);
    const int finalPosition = log.changes.empty() ? 0 : log.changes.back().position;
    const Event lastPaint = log.paints.empty() ? Event{t1, -1} : log.paints.back();

    std::printf("%s, %d points, %s at %d/s for %.1f s: %.1f steps/s, %.1f frames/s (longest wait "
                "%.0f ms); when the input stopped the picture was %d steps behind the scroll bar "
                "and %d behind the input's end; last frame %.0f ms later; screen %s%s\n",
                options.figure.c_str(), points, options.hold ? "held" : "presses", options.rate,
                options.seconds, steps / heldSeconds, frames / heldSeconds,
                static_cast<double>(longestGap) * 1e-6, positionAtStop - pictureAtStop,
                finalPosition - pictureAtStop,
                static_cast<double>(std::max<std::int64_t>(lastPaint.nanoseconds - t1, 0)) * 1e-6,
                shown == log.picture && lastPaint.position == finalPosition
                    ? "shows the last picture"
                    : "DIFFERS from the last picture",
                log.points == points ? "" : " (the columns held another number of points)");
    std::fflush(stdout);
}

std::vector<int> ParseList(const std::string& text) {
    std::vector<int> values;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        values.push_back(std::stoi(item));
    }
    return values;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--points") {
            options.points = ParseList(value);
        } else if (name == "--mode") {
            options.hold = value != "presses";
        } else if (name == "--rate") {
            options.rate = std::clamp(std::stoi(value), 1, 1000);
        } else if (name == "--seconds") {
            options.seconds = std::stod(value);
        } else if (name == "--program") {
            options.program = value;
        } else if (name == "--figure") {
            options.figure = value;
        } else {
            std::cerr << "unknown option " << name << "\n";
            return 2;
        }
    }
    try {
        for (const int points : options.points) {
            Measure(options, points);
        }
    } catch (const std::exception& error) {
        std::cerr << "held_key_frames: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
