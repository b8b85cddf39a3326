// The X11 part of the Qt backend, as its tests see it (QtX11.cpp).
#pragma once

#include <string>

namespace ui::qt {

// How the program ends once its connection to the X server broke, by xcb's reason
// (xcb_connection_has_error): 0 when the server closed it, kExitDisplayFailed for every failure
// of the connection itself; and the one line it leaves on stderr.
struct ConnectionEnd {
    int exitCode = 0;
    std::string line;
};
ConnectionEnd EndOfConnection(int xcbError, const std::string& programName);

} // namespace ui::qt
