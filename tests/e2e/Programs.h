// The programs the end-to-end tests start: the Linux executable directly, and the Windows one
// under Wine, in a private Wine prefix, on the same kind of private screen.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace e2e {

enum class Platform { Linux, Windows };

struct ProgramUnderTest {
    Platform platform = Platform::Linux;
    std::string executable;
};

// "Linux" or "Windows": the name the tests of a program carry.
std::string PlatformName(Platform platform);

// How the tests print their parameter.
void PrintTo(const ProgramUnderTest& program, std::ostream* out);

// The programs to test, of one platform or of both. A program named by QUORVEL_EXECUTABLE (Linux)
// or QUORVEL_WINDOWS_EXECUTABLE (Windows), such as the one a package installs, is tested in place
// of the build's; when either is set, only the named ones are. Otherwise the build's: the Linux
// program, and the Windows program when the build was configured with one.
std::vector<ProgramUnderTest> ProgramsUnderTest(std::optional<Platform> only = std::nullopt);

// What is wrong with the program before starting it (a Windows program the build names that
// has not been built), or nothing.
std::optional<std::string> MissingProgram(const ProgramUnderTest& program);

// How the program starts on the X display named `display`: the executable to run, its
// arguments, and what it needs in its environment beyond the display.
struct Launch {
    std::string executable;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
};
Launch LaunchOf(const ProgramUnderTest& program, const std::vector<std::string>& arguments,
                const std::string& display);

// The private Wine prefix the Windows program runs in, made as the project's Wine runner makes
// its prefixes: once, however many tests ask at the same time. An error says why it could not
// be made, with Wine's own output.
void EnsureWinePrefix();
std::string WinePrefixPath();
// Ends every Wine process of the prefix and waits until they are gone, so that the next test
// starts Wine afresh on its own screen.
void EndWineProcesses();
// The display scale of the prefix (1 for 100 %), as the Windows program starts with it, and
// setting it: every Wine process ends, so that the next one starts at the new scale. A scale
// set stays with the prefix until it is set back.
double WindowsScale();
int SetWindowsScale(double scale);

// Runs one of Wine's Windows tools (wineboot, taskkill, ...) in the prefix, on the screen, to its
// end; its exit status.
int RunWindowsTool(const std::vector<std::string>& command, const std::string& display);

} // namespace e2e
