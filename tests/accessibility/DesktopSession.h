// A private desktop session for reading a program through AT-SPI as a screen reader does: an
// Xvfb screen, a session D-Bus, and the accessibility bus with its registry, all started for the
// lifetime of the object and all ended with it. The session says a screen reader is running, as
// the desktop does once one starts, so programs started in it open their accessibility bridges
// of their own accord.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace a11y_test {

// A process started by the session and ended by it: asked with SIGTERM, then killed.
class Child {
public:
    Child() = default;
    explicit Child(pid_t pid) : pid_(pid) {}
    ~Child() { Stop(); }
    Child(Child&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return pid_; }
    // Whether it is still running; reaps it once it has ended.
    bool Running();
    void Stop();

private:
    pid_t pid_ = -1;
};

class DesktopSession {
public:
    DesktopSession();
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Starts a program inside the session, with the session's environment.
    Child Start(const std::vector<std::string>& arguments) const;

    const std::string& Display() const { return display_; }
    const std::string& SessionBus() const { return sessionBus_; }

private:
    // Ends every process of the session, in the reverse order of their start, and removes its
    // files.
    void End();

    std::string runtimeDir_;
    std::vector<std::string> environment_;
    std::string display_;
    std::string sessionBus_;
    Child server_;
    Child bus_;
    Child a11yLauncher_;
};

} // namespace a11y_test
