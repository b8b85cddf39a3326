// What screen readers hear of the backend's own widgets: the role each tells them (a form is a
// window, the image a canvas), and the link to screen readers, made while the program starts.
#include "QtApplication.h"
#include "QtPeers_p.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ui::qt {

namespace {

// The widgets that name their role are this backend's; Qt's own widgets keep Qt's interfaces.
QAccessibleInterface* AccessibleWithItsRole(const QString&, QObject* object) {
    const auto* named = dynamic_cast<const HasAccessibleRole*>(object);
    auto* widget = qobject_cast<QWidget*>(object);
    return named != nullptr && widget != nullptr
               ? new QAccessibleWidget(widget, named->AccessibleRole())
               : nullptr;
}

} // namespace

void InstallAccessibleRoles() {
    static const bool installed = [] {
        QAccessible::installFactory(&AccessibleWithItsRole);
        return true;
    }();
    (void)installed;
}

namespace {

std::string screenReaderLinkFailure;
QtMessageHandler handlerBeforeTheLink = nullptr;

// A thread that does not start while the link to screen readers is made leaves Qt waiting for it
// without end, inside the call: the one way on is to end the program here, with its line.
void EndWhenTheLinksThreadDoesNotStart(QtMsgType type, const QMessageLogContext& context,
                                       const QString& text) {
    if (text.startsWith(QLatin1String("QThread::start:"))) {
        std::fprintf(stderr, "%s\n", screenReaderLinkFailure.c_str());
        std::fflush(stderr);
        std::_Exit(kExitOutOfMemory);
    }
    handlerBeforeTheLink(type, context, text);
}

} // namespace

void StartScreenReaderLink(const std::string& programName) {
    screenReaderLinkFailure =
        programName + ": out of memory: the thread that speaks to screen readers could not start";
    if (!RoomForAThread()) {
        std::fprintf(stderr, "%s\n", screenReaderLinkFailure.c_str());
        std::fflush(stderr);
        std::_Exit(kExitOutOfMemory);
    }
    handlerBeforeTheLink = qInstallMessageHandler(&EndWhenTheLinksThreadDoesNotStart);
    // Asking whether a screen reader listens makes the platform's link, and its thread, now.
    QAccessible::isActive();
    qInstallMessageHandler(handlerBeforeTheLink);
}

} // namespace ui::qt
