#include "Programs.h"
#include "XSession.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace e2e {

namespace {

std::string FromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A Windows program or tool in the prefix, through the project's Wine runner, which makes the
// prefix on first use (once, however many ask at the same time) and keeps Wine quiet. On a
// screen when `display` names one; without one, it shows nothing.
std::vector<std::string> WineRunEnvironment(const std::string& display) {
    return {"WINE_RUN_DISPLAY=" + display};
}

int RunInPrefix(const std::vector<std::string>& command, const std::string& log,
                const std::string& display = "") {
    std::vector<std::string> line{WINE_RUN_PATH, WinePrefixPath()};
    line.insert(line.end(), command.begin(), command.end());
    return RunToEnd(line, WineRunEnvironment(display), log);
}

// Wine's server for the prefix, which its programs share.
int RunWineServer(const std::string& option) {
    return RunToEnd({WINESERVER_PATH, option}, {"WINEPREFIX=" + WinePrefixPath()},
                    WinePrefixPath() + ".server.log");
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

Launch LaunchOf(const ProgramUnderTest& program, const std::vector<std::string>& arguments,
                const std::string& display) {
    if (program.platform == Platform::Linux) {
        return {program.executable, arguments, {}};
    }
    std::vector<std::string> line{WinePrefixPath(), program.executable};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return {WINE_RUN_PATH, line, WineRunEnvironment(display)};
}

std::string WinePrefixPath() {
    return WINE_PREFIX;
}

void EnsureWinePrefix() {
    if (std::filesystem::exists(WinePrefixPath() + "/.ready")) {
        return;
    }
    // Any program makes it; this one only prints the machine's name.
    const std::string log = WinePrefixPath() + ".make.log";
    if (RunInPrefix({"hostname"}, log) != 0) {
        throw std::runtime_error("could not create the Wine prefix " + WinePrefixPath() + ":\n" +
                                 ReadAll(log));
    }
}

void EndWineProcesses() {
    RunWineServer("--kill");
    RunWineServer("--wait");
}

int RunWindowsTool(const std::vector<std::string>& command, const std::string& display) {
    return RunInPrefix(command, WinePrefixPath() + "." + command.front() + ".log", display);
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
    const int status = RunInPrefix({"reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels",
                                    "/t", "REG_DWORD", "/d", std::to_string(dotsPerInch), "/f"},
                                   WinePrefixPath() + ".reg.log");
    EndWineProcesses();
    if (status == 0 && scale == 1) {
        std::filesystem::remove(ScaleMark());
    }
    return status;
}

} // namespace e2e
