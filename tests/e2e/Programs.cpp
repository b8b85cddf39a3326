#include "Programs.h"
#include "XSession.h"

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace e2e {

namespace {

std::string FromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Wine as the tests run it: quiet, and without Mono or Gecko, which nothing here needs and which
// Wine would otherwise offer to download.
std::vector<std::string> WineEnvironment() {
    return {"WINEPREFIX=" + WinePrefixPath(), "WINEARCH=win64", "WINEDEBUG=-all",
            "WINEDLLOVERRIDES=mscoree,mshtml="};
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a Wine tool to its end with the prefix's environment; its exit status, its output in
// `log`. The tools that only change the prefix run without a screen, so that they show nothing.
int RunWine(const std::vector<std::string>& command, const std::string& log,
            const std::string& display = "") {
    std::vector<std::string> environment = WineEnvironment();
    environment.push_back("DISPLAY=" + display);
    return RunToEnd(command, environment, log);
}

} // namespace

std::string PlatformName(Platform platform) {
    return platform == Platform::Linux ? "Linux" : "Windows";
}

void PrintTo(const ProgramUnderTest& program, std::ostream* out) {
    *out << PlatformName(program.platform) << " " << program.executable;
}

std::vector<ProgramUnderTest> ProgramsUnderTest(std::optional<Platform> only) {
    std::vector<ProgramUnderTest> programs;
    const std::string linuxProgram = FromEnvironment("QUORVEL_EXECUTABLE");
    const std::string windowsProgram = FromEnvironment("QUORVEL_WINDOWS_EXECUTABLE");
    if (!linuxProgram.empty() || !windowsProgram.empty()) {
        if (!linuxProgram.empty()) {
            programs.push_back({Platform::Linux, linuxProgram});
        }
        if (!windowsProgram.empty()) {
            programs.push_back({Platform::Windows, windowsProgram});
        }
    } else {
        programs.push_back({Platform::Linux, QUORVEL_PATH});
        if (!std::string(QUORVEL_WINDOWS_PROGRAM).empty()) {
            programs.push_back({Platform::Windows, QUORVEL_WINDOWS_PROGRAM});
        }
    }
    std::erase_if(programs, [&](const ProgramUnderTest& p) { return only && p.platform != *only; });
    return programs;
}

std::optional<std::string> MissingProgram(const ProgramUnderTest& program) {
    if (program.platform == Platform::Windows &&
        !(std::filesystem::exists(WINE_PATH) && std::filesystem::exists(WINESERVER_PATH))) {
        return "Wine (wine and wineserver) was not found when this build was configured; "
               "install it (bash scripts/install-deps cross) and configure again";
    }
    if (std::filesystem::exists(program.executable)) {
        return std::nullopt;
    }
    std::string message = "the program " + program.executable + " does not exist";
    if (program.platform == Platform::Windows) {
        message += "; build it first (cmake --preset windows && cmake --build --preset windows), "
                   "or configure this build with -DQUORVEL_WINDOWS_PROGRAM= to test the Linux "
                   "program alone";
    }
    return message;
}

Launch LaunchOf(const ProgramUnderTest& program, const std::vector<std::string>& arguments) {
    if (program.platform == Platform::Linux) {
        return {program.executable, arguments, {}};
    }
    std::vector<std::string> line{program.executable};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return {WINE_PATH, line, WineEnvironment()};
}

std::string WinePrefixPath() {
    return WINE_PREFIX;
}

void EnsureWinePrefix() {
    const std::filesystem::path prefix(WinePrefixPath());
    const std::filesystem::path ready = prefix / ".ready";
    if (std::filesystem::exists(ready)) {
        return;
    }
    std::filesystem::create_directories(prefix.parent_path());
    // Whoever holds the lock makes the prefix; the others wait for it and find it made.
    const std::string lockPath = prefix.string() + ".lock";
    const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        throw std::runtime_error("cannot lock " + lockPath);
    }
    if (!std::filesystem::exists(ready)) {
        const std::string log = prefix.string() + ".log";
        const int booted = RunWine({WINE_PATH, "wineboot", "--init"}, log);
        // wineboot returns before the prefix's services have finished writing it.
        const int settled = booted == 0 ? RunWine({WINESERVER_PATH, "--wait"}, log + ".wait") : 1;
        if (booted != 0 || settled != 0) {
            close(lock);
            throw std::runtime_error("could not create the Wine prefix " + prefix.string() + ":\n" +
                                     ReadAll(log));
        }
        std::ofstream(ready.string()).put('\n');
    }
    close(lock);
}

void EndWineProcesses() {
    const std::string log = WinePrefixPath() + ".end.log";
    RunWine({WINESERVER_PATH, "--kill"}, log);
    RunWine({WINESERVER_PATH, "--wait"}, log);
}

int RunWindowsTool(const std::vector<std::string>& command, const std::string& display) {
    std::vector<std::string> line{WINE_PATH};
    line.insert(line.end(), command.begin(), command.end());
    return RunWine(line, WinePrefixPath() + "." + command.front() + ".log", display);
}

// The scale is the display's pixels per inch over 96. A prefix away from 100 % holds a mark
// beside it, so that the scale is known without asking Wine.
std::string ScaleMark() {
    return WinePrefixPath() + ".scale";
}

double WindowsScale() {
    std::ifstream mark(ScaleMark());
    double scale = 1;
    return mark >> scale ? scale : 1;
}

int SetWindowsScale(double scale) {
    const int dotsPerInch = static_cast<int>(std::lround(96 * scale));
    // The mark goes first and comes away last: a scale half set is set again.
    if (scale != 1) {
        std::ofstream(ScaleMark()) << scale << '\n';
    }
    const int status =
        RunWine({WINE_PATH, "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t",
                 "REG_DWORD", "/d", std::to_string(dotsPerInch), "/f"},
                WinePrefixPath() + ".reg.log");
    EndWineProcesses();
    if (status == 0 && scale == 1) {
        std::filesystem::remove(ScaleMark());
    }
    return status;
}

} // namespace e2e
