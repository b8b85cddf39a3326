// What the Qt backend does when the program runs on Wayland: the end of the program when the
// compositor goes away.
#include "QtApplication.h"

#include <QGuiApplication>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace ui::qt {

namespace {

std::string compositorProgramName;
QtMessageHandler handlerBeforeTheCompositor = nullptr;

// Qt's Wayland platform says why its connection to the compositor broke and ends the process
// with exit code 1 at once, from whichever of its threads saw it first, and at times from two.
// The program says it in its one line instead, and ends with the status of a display connection
// that failed.
void EndAsTheCompositorConnectionDid(QtMsgType type, const QMessageLogContext& context,
                                     const QString& text) {
    const QLatin1String broke("The Wayland connection broke");
    const QLatin1String failed("The Wayland connection experienced a fatal error: ");
    if (!text.startsWith(broke) && !text.startsWith(failed)) {
        handlerBeforeTheCompositor(type, context, text);
        return;
    }
    static std::atomic_flag said = ATOMIC_FLAG_INIT;
    if (said.test_and_set()) {
        // Another thread is saying it and ending the process.
        for (;;) {
            ::pause();
        }
    }
    std::string reason = "the Wayland compositor went away";
    if (text.startsWith(failed)) {
        reason = text.mid(failed.size()).toStdString();
        if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') {
            reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
        }
    }
    std::fprintf(stderr, "%s: the connection to the display failed: %s\n",
                 compositorProgramName.c_str(), reason.c_str());
    std::fflush(stderr);
    std::_Exit(kExitDisplayFailed);
}

} // namespace

void EndWithTheCompositor(const std::string& programName) {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return;
    }
    compositorProgramName = programName;
    handlerBeforeTheCompositor = qInstallMessageHandler(&EndAsTheCompositorConnectionDid);
}

} // namespace ui::qt
