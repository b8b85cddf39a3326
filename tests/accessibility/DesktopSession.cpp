#include "DesktopSession.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace a11y_test {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The environment of everything the session starts: this process's, without anything that
// would lead to the desktop it runs in (its screen, its buses), with the session's own added.
std::vector<std::string> SessionEnvironment(const std::vector<std::string>& own) {
    static constexpr const char* kReplaced[] = {"DISPLAY",
                                                "WAYLAND_DISPLAY",
                                                "DBUS_SESSION_BUS_ADDRESS",
                                                "AT_SPI_BUS_ADDRESS",
                                                "XDG_RUNTIME_DIR",
                                                "QT_QPA_PLATFORM",
                                                "GSETTINGS_BACKEND",
                                                "NO_AT_BRIDGE",
                                                "QT_ACCESSIBILITY",
                                                "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"};
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        const std::string name = variable.substr(0, variable.find('='));
        if (std::none_of(std::begin(kReplaced), std::end(kReplaced),
                         [&](const char* replaced) { return name == replaced; })) {
            environment.push_back(variable);
        }
    }
    environment.insert(environment.end(), own.begin(), own.end());
    return environment;
}

// Starts `arguments` with `environment`. Descriptor `outputFd`, when given, becomes the child's
// descriptor 3, where Xvfb and dbus-daemon tell when they are ready. A child whose parent dies
// is sent SIGTERM, so nothing outlives a test process that crashed.
pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            int outputFd = -1, bool quiet = false) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : environment) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed: " + std::string(std::strerror(errno)));
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) {
            _exit(127);
        }
        if (outputFd >= 0) {
            if (outputFd == 3) {
                fcntl(3, F_SETFD, 0);
            } else if (dup2(outputFd, 3) != 3) {
                _exit(127);
            }
        }
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 2);
            }
        }
        execve(argv[0], argv.data(), envp.data());
        static constexpr char kMessage[] = "cannot start a process of the session\n";
        [[maybe_unused]] const auto written = write(2, kMessage, sizeof kMessage - 1);
        _exit(127);
    }
    return pid;
}

// The first line `fd` gives within `timeout`, without its newline; empty if none came.
std::string ReadLine(int fd, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::string line;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms) {
            return {};
        }
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char c = 0;
        if (read(fd, &c, 1) != 1) {
            return {};
        }
        if (c == '\n') {
            return line;
        }
        line += c;
    }
}

// Starts a server that writes one line to descriptor 3 once it serves, and returns that line.
std::string StartAndReadLine(Child& child, const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment, bool quiet) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    child = Child(Spawn(arguments, environment, fds[1], quiet));
    close(fds[1]);
    std::string line = ReadLine(fds[0], 20s);
    close(fds[0]);
    if (line.empty()) {
        throw std::runtime_error(arguments[0] + " did not start");
    }
    return line;
}

// Whether some client owns `name` on the bus at `address`. Asks without starting the name's
// service.
bool NameHasOwner(const std::string& address, const char* name) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    bool owned = false;
    if (connection != nullptr) {
        if (dbus_bus_register(connection, &error)) {
            owned = dbus_bus_name_has_owner(connection, name, &error);
        }
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
    dbus_error_free(&error);
    return owned;
}

// Tells the session, as a screen reader does when it starts, that one is running: toolkits then
// open their accessibility bridges.
bool EnableScreenReader(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    bool enabled = false;
    if (connection != nullptr) {
        if (dbus_bus_register(connection, &error)) {
            DBusMessage* call = dbus_message_new_method_call(
                "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set");
            const char* interface = "org.a11y.Status";
            const char* property = "ScreenReaderEnabled";
            const dbus_bool_t on = TRUE;
            DBusMessageIter arguments;
            DBusMessageIter variant;
            dbus_message_iter_init_append(call, &arguments);
            dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &interface);
            dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &property);
            dbus_message_iter_open_container(&arguments, DBUS_TYPE_VARIANT, "b", &variant);
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &on);
            dbus_message_iter_close_container(&arguments, &variant);
            DBusMessage* reply =
                dbus_connection_send_with_reply_and_block(connection, call, 10000, &error);
            enabled = reply != nullptr;
            if (reply != nullptr) {
                dbus_message_unref(reply);
            }
            dbus_message_unref(call);
        }
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
    if (dbus_error_is_set(&error)) {
        std::fprintf(stderr, "cannot announce a screen reader: %s\n", error.message);
    }
    dbus_error_free(&error);
    return enabled;
}

// The pids of this process's children that are still there, including those it adopted.
std::vector<pid_t> Children() {
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream list(task.path() / "children");
        pid_t pid = 0;
        while (list >> pid) {
            children.push_back(pid);
        }
    }
    return children;
}

} // namespace

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        Stop();
        pid_ = other.pid_;
        other.pid_ = -1;
    }
    return *this;
}

bool Child::Running() {
    if (pid_ <= 0) {
        return false;
    }
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void Child::Stop() {
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    // One that does not end when asked is ended.
    if (!WaitUntil([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 5s)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

DesktopSession::DesktopSession() {
    // The buses start their services as their own children, which end up with this process when
    // their parent goes first: they are this process's to end, not init's.
    prctl(PR_SET_CHILD_SUBREAPER, 1);

    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quorvel-a11y-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a runtime directory");
    }
    runtimeDir_ = pattern;
    try {
        std::vector<std::string> own = {
            "XDG_RUNTIME_DIR=" + runtimeDir_,
            // Settings are read from memory, so no settings service is started on the bus.
            "GSETTINGS_BACKEND=memory",
            "QT_QPA_PLATFORM=xcb",
        };
        display_ = ":" + StartAndReadLine(server_,
                                          {XVFB_PATH, "-displayfd", "3", "-screen", "0",
                                           "1024x768x24", "-nolisten", "tcp", "-noreset"},
                                          SessionEnvironment(own), true);
        own.push_back("DISPLAY=" + display_);
        sessionBus_ =
            StartAndReadLine(bus_,
                             {DBUS_DAEMON_PATH, "--session", "--nofork", "--nosyslog",
                              "--address=unix:path=" + runtimeDir_ + "/bus", "--print-address=3"},
                             SessionEnvironment(own), false);
        own.push_back("DBUS_SESSION_BUS_ADDRESS=" + sessionBus_);
        environment_ = SessionEnvironment(own);

        // The launcher starts the accessibility bus at once and announces it on the session bus;
        // the registry of the applications on it starts with the first question asked there.
        a11yLauncher_ =
            Child(Spawn({ATSPI_BUS_LAUNCHER_PATH, "--launch-immediately"}, environment_));
        if (!WaitUntil(
                [&] {
                    return NameHasOwner(sessionBus_, "org.a11y.Bus") || !a11yLauncher_.Running();
                },
                20s) ||
            !a11yLauncher_.Running()) {
            throw std::runtime_error("the accessibility bus did not start");
        }
        if (!EnableScreenReader(sessionBus_)) {
            throw std::runtime_error("the session did not take the screen reader's start");
        }
    } catch (...) {
        End();
        throw;
    }
    // This process reads the tree as a screen reader in the session would.
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", sessionBus_.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    unsetenv("AT_SPI_BUS_ADDRESS");
}

DesktopSession::~DesktopSession() {
    End();
}

void DesktopSession::End() {
    a11yLauncher_.Stop();
    bus_.Stop();
    server_.Stop();
    // Whatever the buses started and left behind; each one ended may leave children of its own.
    for (int round = 0; round < 5; ++round) {
        const std::vector<pid_t> children = Children();
        if (children.empty()) {
            break;
        }
        for (const pid_t pid : children) {
            Child(pid).Stop();
        }
    }
    if (!runtimeDir_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(runtimeDir_, error);
        runtimeDir_.clear();
    }
}

Child DesktopSession::Start(const std::vector<std::string>& arguments) const {
    return Child(Spawn(arguments, environment_));
}

} // namespace a11y_test
