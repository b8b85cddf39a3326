// The start of the program on Qt: what it checks before it goes on (room for the threads and the
// window, a screen that can show it), the threads Qt paints with, started at once, Qt's messages
// held back until the window shows, and the application's own set-up.
#include "QtApplication.h"
#include "QtPeers_p.h"

#include <QApplication>
#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

namespace ui::qt {

namespace {

// Qt's word on a thread that did not start, while the drawing threads start: the one sign of it
// there is, since the pool hides the thread. The program says it in a line of its own.
QtMessageHandler handlerBeforeTheThreads = nullptr;
bool threadDidNotStart = false;

void NoteThreadsThatDidNotStart(QtMsgType type, const QMessageLogContext& context,
                                const QString& text) {
    if (text.startsWith(QLatin1String("QThread::start:"))) {
        threadDidNotStart = true;
        return;
    }
    handlerBeforeTheThreads(type, context, text);
}

} // namespace

// Qt's raster painting and its image conversions split a large fill over the global thread pool
// and wait until every part is done. A pool thread that cannot be started (memory, or the system's
// threads, ran out) never runs its part, and the painting waits for ever; the pool also counts it
// as busy for good, so the end of the application object, which waits for the pool to be idle,
// would never come either. Left to itself the pool starts its threads when a fill first needs
// them and ends them after 30 s idle, so any later paint may have to start one. Here they are all
// started while the program starts, and kept: with every thread it may have already running and
// none ever ending, the pool has no thread left to start.
//
// A thread that starts may still die as it starts: Qt ends the whole program when the thread's own
// first allocations fail, and the system's thread library when its stack leaves no room for
// them. So each thread starts only while there is room for its stack and for what it needs beyond.
bool StartDrawingThreads() {
    // A fill of this window is split in a few parts; more threads would only take memory.
    constexpr int kMostThreads = 4;
    QThreadPool& pool = *QThreadPool::globalInstance();
    pool.setExpiryTimeout(-1);
    pool.setMaxThreadCount(std::min(pool.maxThreadCount(), kMostThreads));
    const int count = pool.maxThreadCount();
    // Each task holds its thread until all have started, so that each runs on a thread of its
    // own. A task given to a thread that could not start never runs: it holds its own references.
    const auto started = std::make_shared<QSemaphore>();
    const auto go = std::make_shared<QSemaphore>();
    threadDidNotStart = false;
    handlerBeforeTheThreads = qInstallMessageHandler(&NoteThreadsThatDidNotStart);
    int asked = 0;
    for (; asked < count && RoomForAThread(); ++asked) {
        pool.start([started, go] {
            started->release();
            go->acquire();
        });
    }
    qInstallMessageHandler(handlerBeforeTheThreads);
    // A thread that started runs its task at once; the wait is for a slow machine alone.
    constexpr int kStartTimeoutMs = 10000;
    const bool all =
        asked == count && !threadDidNotStart && started->tryAcquire(count, kStartTimeoutMs);
    go->release(count);
    return all;
}

std::string ScreenCannotShowTheWindow(const std::string& programName) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return programName + ": no display to open the window on (no screen)";
    }
    // 15 and 16 bits a pixel are true colour and paint; palettes below that do not.
    constexpr int kFewestBits = 15;
    if (screen->depth() < kFewestBits) {
        return programName + ": the display shows " + std::to_string(screen->depth()) +
               " bits a pixel; the window needs 16 or more";
    }
    return {};
}

namespace {

struct Held {
    std::string programName;
    std::vector<std::string> messages;
    struct Message {
        QtMsgType type;
        QString text;
        QByteArray category;
    };
    std::vector<Message> replay;
};

Held* held = nullptr;
QtMessageHandler handlerBeforeTheHolder = nullptr;

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Once the start is over, messages go on as before it. The holder stays installed: the
    // handlers put in front of it meanwhile (the display's and the compositor's ends) hand their
    // messages on to it, and stay in place.
    if (held == nullptr) {
        if (handlerBeforeTheHolder != nullptr) {
            handlerBeforeTheHolder(type, context, text);
        } else {
            std::fprintf(stderr, "%s\n",
                         qFormatLogMessage(type, context, text).toLocal8Bit().constData());
        }
        return;
    }
    if (type == QtFatalMsg) {
        // A platform plugin that could not be loaded for want of memory is no sign of a display
        // missing: the start ends as other starts that memory cuts short do.
        if (!CanAllocate(kMemoryToStart)) {
            EndOutOfMemoryAtStart("the window system could not be started");
        }
        const std::string said =
            StartupMessages::NoDisplayLine(held->programName, held->messages, text.toStdString());
        std::fprintf(stderr, "%s\n", said.c_str());
        std::fflush(stderr);
        std::_Exit(kExitNoDisplay);
    }
    try {
        std::string line = text.toStdString();
        if (context.category != nullptr && std::string_view(context.category) != "default") {
            line = std::string(context.category) + ": " + line;
        }
        held->messages.push_back(line);
        held->replay.push_back(Held::Message{type, text, QByteArray(context.category)});
    } catch (const std::bad_alloc&) {
        // A message that cannot be kept is dropped: should memory end the start, its line is
        // the one that matters.
    }
}

} // namespace

StartupMessages::StartupMessages(std::string programName) {
    held = new Held{std::move(programName), {}, {}};
    handlerBeforeTheHolder = qInstallMessageHandler(&HoldMessage);
}

StartupMessages::~StartupMessages() {
    Started();
}

void StartupMessages::Started() {
    if (held == nullptr) {
        return;
    }
    // Through every handler now in place, as if they came now.
    const std::unique_ptr<Held> ended(std::exchange(held, nullptr));
    for (const Held::Message& message : ended->replay) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
}

std::string StartupMessages::NoDisplayLine(const std::string& programName,
                                           const std::vector<std::string>& heldMessages,
                                           const std::string& fatal) {
    // The platform plugin's own word on why it could not start is the reason worth naming; Qt's
    // fatal message after it only says that no plugin started.
    std::string reason;
    for (const std::string& message : heldMessages) {
        if (message.rfind("qt.qpa.", 0) == 0 && message.find("plugin") == std::string::npos) {
            reason = message.substr(message.find(": ") + 2);
            break;
        }
    }
    if (reason.empty()) {
        reason = fatal.substr(0, fatal.find('\n'));
    }
    while (!reason.empty() && (reason.back() == ' ' || reason.back() == '.')) {
        reason.pop_back();
    }
    return programName + ": no display to open the window on (" + reason + ")";
}

} // namespace ui::qt

namespace ui::backend {

void InitializeApplication() {
    // The style's icons are looked up in the desktop's theme here, where Qt would not survive
    // running out of memory.
    qt::RequireMemoryToStart("the window could not be made");
    // Task bars and Wayland compositors match the windows to the installed desktop entry, and so
    // to its name and icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(APPLICATION_ID));
    // Other windows than the main form, the error box, show the picture at its own size. A new
    // window gathers every size of its icon in one block for the window system, a third of a
    // megabyte with the larger sizes, and Qt does not check that it got it. The main form has
    // every size as its own icon.
    const QImage picture(qt::kIconResource);
    if (!picture.isNull()) {
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(picture)));
    }
    qt::PrepareErrorBoxStyle();
}

} // namespace ui::backend
