// The application service on Qt: the event loop and the guard around every event, posted work,
// the end of the loop (a quit, a signal, the way out after it), the executable's path, the
// resources compiled into it and the program's icon among them.
#include "QtApplication.h"

#include "QtPeers_p.h"
#include "Reports.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMetaObject>
#include <QPixmap>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace ui::qt {

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    // A signal's end is started before input only. Other events come in the middle of Qt's own
    // work too: the paint of a window hands each of its widgets a paint event, and then the
    // window's pixels to the window system. Ending the loop there, Qt would close the window and
    // take its platform window away under the paint, and hand the rest of it to a window that
    // is not there. Input never comes in the middle of a paint, and the end still comes before
    // any input that waits.
    if (event->isInputEvent()) {
        EndIfSignalled();
        if (LeavingTheEventLoop()) {
            return true;
        }
    }
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        backend::report::CaughtException();
        return false;
    }
}

QIcon MainIcon() {
    const QImage picture(kIconResource);
    if (picture.isNull()) {
        return QIcon();
    }
    // The 32 × 32 picture and its whole multiples, each pixel a square block, so that task bars
    // and switchers that show a larger icon get crisp pixel art instead of a blurred enlargement.
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    QIcon icon;
    for (const int factor : {1, 2, 4, 8}) {
        icon.addPixmap(QPixmap::fromImage(
            source.scaled(source.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    }
    return icon;
}

namespace {

// The two ends of the pipe from the signal handler to the event loop.
int signalWriter = -1;
int signalReader = -1;

// Set by the signal handler and seen before every input event, so that an end asked for while
// input waits in the queue comes before that input rather than after all of it.
volatile std::sig_atomic_t signalled = 0;
// Whether the end it asked for is on its way.
bool endingForTheSignal = false;

// How long the ordinary way out may take once a signal asked for the end, or once the program's
// event loop has ended. A display that no longer answers (the server stopped, its stream cut
// short inside a message) holds any call that waits on it for ever, the ones the way out makes
// among them; the alarm ends the process then, with the status the program ends with there.
constexpr unsigned kSecondsToEnd = 1;
volatile std::sig_atomic_t overdueSet = 0;
// Whether the process ends with its event loop, as the program's does; tests run one loop after
// another in a process.
bool processEndsWithTheLoop = false;

void EndOverdueIn(unsigned seconds) {
    if (overdueSet == 0) {
        overdueSet = 1;
        ::alarm(seconds);
    }
}

void NoEndOverdue() {
    ::alarm(0);
    overdueSet = 0;
}

void OnTerminationSignal(int) {
    // What a signal handler may safely do: note it, one write, which wakes the event loop, and
    // the alarm, once.
    signalled = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalWriter, &byte, 1);
    EndOverdueIn(kSecondsToEnd);
}

void OnEndOverdue(int) {
    ::_exit(0);
}

// From the moment the event loop is asked to end until it has; and whether it runs at all.
bool leavingTheLoop = false;
bool loopRunning = false;

void EndTheLoopForTheSignal() {
    endingForTheSignal = true;
    // Every event loop ends, an error box's too, and Run returns as after a close.
    backend::report::QuitRequested();
}

} // namespace

void EndIfSignalled() {
    if (signalled != 0 && !endingForTheSignal && loopRunning) {
        EndTheLoopForTheSignal();
    }
}

bool LeavingTheEventLoop() {
    return leavingTheLoop;
}

void QuitEventLoop() {
    leavingTheLoop = true;
    QCoreApplication::quit();
}

namespace {

void LoopEnded() {
    leavingTheLoop = false;
    // The end a signal asked for goes on past the loop in the program, and stays watched; a test
    // runs its next loop.
    if (!(processEndsWithTheLoop && endingForTheSignal)) {
        NoEndOverdue();
        signalled = 0;
        endingForTheSignal = false;
        // Nor does the wake-up it left in the pipe, which would end the next loop at once.
        char bytes[64];
        while (signalReader >= 0 && ::read(signalReader, bytes, sizeof bytes) > 0) {
        }
    }
}

} // namespace

void GuardTheWayOut() {
    if (processEndsWithTheLoop) {
        EndOverdueIn(kSecondsToEnd);
    }
}

void QuitOnTerminationSignals(bool processEndsWithTheLoop) {
    qt::processEndsWithTheLoop = processEndsWithTheLoop;
    if (signalWriter >= 0) {
        return;
    }
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
        return;
    }
    signalWriter = ends[1];
    signalReader = ends[0];
    auto* notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [reader = ends[0]] {
        char bytes[64];
        while (::read(reader, bytes, sizeof bytes) > 0) {
        }
        if (!endingForTheSignal) {
            EndTheLoopForTheSignal();
        }
    });
    struct sigaction overdue = {};
    overdue.sa_handler = &OnEndOverdue;
    sigemptyset(&overdue.sa_mask);
    ::sigaction(SIGALRM, &overdue, nullptr);
    struct sigaction action = {};
    action.sa_handler = &OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace ui::qt

namespace ui::backend {

void RunEventLoop() {
    // The loop ends with the main form, not with whichever window happens to close last.
    qApp->setQuitOnLastWindowClosed(false);
    // A signal that came before the loop ends it before it starts.
    qt::loopRunning = true;
    if (qt::signalled == 0) {
        QApplication::exec();
    }
    qt::loopRunning = false;
    // Errors shown after the loop take input again.
    qt::LoopEnded();
}

void QuitEventLoop() {
    qt::QuitEventLoop();
}

void Post(std::function<void()> task) {
    QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
}

String ExecutablePath() {
    return QCoreApplication::applicationFilePath().toStdString();
}

bool ResourceText(const String& name, String& text) {
    QFile file(QString::fromStdString(":/" + name));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    text = file.readAll().toStdString();
    return true;
}

} // namespace ui::backend
