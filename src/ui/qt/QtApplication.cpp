// The application service on Qt: the event loop, posted work, the error box, resources, and the
// colours and icon every peer uses.
#include "QtApplication.h"

#include "QtPeers_p.h"
#include "QtTesting.h"
#include "Reports.h"
#include "Window.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QMetaObject>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QSemaphore>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QWindow>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace ui::qt {

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    EndIfSignalled();
    if (event->isInputEvent() && LeavingTheEventLoop()) {
        return true;
    }
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        backend::report::CaughtException();
        return false;
    }
}

namespace {

// Whether a new thread has room to start: its stack, as the system makes it by default, and what
// the rest of the start needs besides.
bool RoomForAThread() {
    std::size_t stack = 0;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
    }
    return RoomToStart(stack + kMemoryToStart);
}

// Qt's word on a thread that did not start, while the drawing threads start: the one sign of it
// there is, since the pool hides the thread. The program says it in a line of its own.
QtMessageHandler handlerBeforeThreads = nullptr;
bool threadDidNotStart = false;

void NoteThreadsThatDidNotStart(QtMsgType type, const QMessageLogContext& context,
                                const QString& text) {
    if (text.startsWith(QLatin1String("QThread::start:"))) {
        threadDidNotStart = true;
        return;
    }
    handlerBeforeThreads(type, context, text);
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
    handlerBeforeThreads = qInstallMessageHandler(&NoteThreadsThatDidNotStart);
    int asked = 0;
    for (; asked < count && RoomForAThread(); ++asked) {
        pool.start([started, go] {
            started->release();
            go->acquire();
        });
    }
    qInstallMessageHandler(handlerBeforeThreads);
    // A thread that started runs its task at once; the wait is for a slow machine alone.
    constexpr int kStartTimeoutMs = 10000;
    const bool all =
        asked == count && !threadDidNotStart && started->tryAcquire(count, kStartTimeoutMs);
    go->release(count);
    return all;
}

namespace {

std::string screenReaderLinkFailure;

// A thread that does not start while the link to screen readers is made leaves Qt waiting for it
// without end, inside the call: the one way on is to end the program here, with its line.
void EndWhenTheLinksThreadDoesNotStart(QtMsgType type, const QMessageLogContext& context,
                                       const QString& text) {
    if (text.startsWith(QLatin1String("QThread::start:"))) {
        std::fprintf(stderr, "%s\n", screenReaderLinkFailure.c_str());
        std::fflush(stderr);
        std::_Exit(kExitOutOfMemory);
    }
    handlerBeforeThreads(type, context, text);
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
    handlerBeforeThreads = qInstallMessageHandler(&EndWhenTheLinksThreadDoesNotStart);
    // Asking whether a screen reader listens makes the platform's link, and its thread, now.
    QAccessible::isActive();
    qInstallMessageHandler(handlerBeforeThreads);
}

QColor ToQColor(TColor color) {
    if (IsSystemColor(color)) {
        const QPalette palette = QApplication::palette();
        switch (color) {
        case clBtnFace:
            return palette.color(QPalette::Button);
        case clWindow:
            return palette.color(QPalette::Base);
        case clWindowText:
            return palette.color(QPalette::WindowText);
        default:
            return palette.color(QPalette::WindowText);
        }
    }
    return QColor(static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>(color & 0xFF));
}

void SetPaletteColor(QWidget& widget, QPalette::ColorRole role, TColor color) {
    QPalette palette = widget.palette();
    palette.setColor(role, ToQColor(color));
    widget.setPalette(palette);
}

QWidget& WidgetOfPeer(const backend::ControlPeer& peer) {
    return dynamic_cast<const WidgetHolder&>(peer).Widget();
}

QWidget* WidgetOf(const TControl* control) {
    return control != nullptr ? &WidgetOfPeer(control->Peer()) : nullptr;
}

QImage ImageOver(const core::PixelBuffer& pixels) {
    if (pixels.pixels == nullptr) {
        return QImage();
    }
    // The const form keeps the memory where it is: QImage reads the bitmap's own pixels.
    return QImage(reinterpret_cast<const uchar*>(pixels.pixels), pixels.width, pixels.height,
                  static_cast<qsizetype>(pixels.stride * sizeof(std::uint32_t)),
                  QImage::Format_RGB32);
}

QImage ImageOf(const TBitmap& bitmap) {
    const core::PixelBuffer pixels = bitmap.Pixels();
    if (pixels.pixels == nullptr) {
        return QImage();
    }
    return QImage(reinterpret_cast<uchar*>(pixels.pixels), pixels.width, pixels.height,
                  static_cast<qsizetype>(pixels.stride * sizeof(std::uint32_t)),
                  QImage::Format_RGB32);
}

namespace {

constexpr const char* kIconResource = ":/MAINICON";

} // namespace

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
QtMessageHandler handlerBeforeHolding = nullptr;

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Once the start is over, messages go on as before it. The holder stays installed: the
    // handlers put in front of it meanwhile (the display's and the compositor's ends) hand their
    // messages on to it, and stay in place.
    if (held == nullptr) {
        if (handlerBeforeHolding != nullptr) {
            handlerBeforeHolding(type, context, text);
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
    handlerBeforeHolding = qInstallMessageHandler(&HoldMessage);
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

ConnectionEnd EndOfConnection(int xcbError, const std::string& programName) {
    // xcb_connection_has_error's reasons (xcb.h's XCB_CONN_ERROR and XCB_CONN_CLOSED_*), numbered
    // as libxcb's interface fixes them.
    enum : int {
        kStreamEnded = 1,
        kExtensionMissing = 2,
        kOutOfMemory = 3,
        kRequestTooLong = 4,
        kBadDisplayName = 5,
        kNoSuchScreen = 6,
        kFdPassingFailed = 7,
    };
    if (xcbError == kStreamEnded) {
        // The stream ended: the server closed it (it went away, or another program had it cut
        // this one off), as when the window is closed for good.
        return {0, programName + ": the display closed the connection; the window is gone"};
    }
    const char* reason = "";
    std::string named;
    switch (xcbError) {
    case kExtensionMissing:
        reason = "an extension it needs is not supported";
        break;
    case kOutOfMemory:
        reason = "out of memory";
        break;
    case kRequestTooLong:
        reason = "a request longer than the server takes";
        break;
    case kBadDisplayName:
        reason = "the display name could not be read";
        break;
    case kNoSuchScreen:
        reason = "the display has no such screen";
        break;
    case kFdPassingFailed:
        reason = "passing a file descriptor to the server failed";
        break;
    default:
        named = "error " + std::to_string(xcbError);
        reason = named.c_str();
        break;
    }
    return {kExitDisplayFailed,
            programName + ": the connection to the display failed: " + std::string(reason)};
}

namespace {

// The writing end of the pipe from the signal handler to the event loop.
int signalWriter = -1;

// Set by the signal handler and seen before every event, so that an end asked for while input
// waits in the queue comes before that input rather than after all of it.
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

namespace {

// The style of the error box: the application's, with the stop icon made once, while the program
// starts. Made when the box opens, that icon is looked up in the desktop's icon theme, read from
// its file and scaled, and Qt does not survive an allocation failing on the way; the box is
// shown when memory has run out as much as at any other time.
class ErrorBoxStyle : public QProxyStyle {
public:
    explicit ErrorBoxStyle(const QString& key) : QProxyStyle(key) {
        const int size = pixelMetric(PM_MessageBoxIconSize);
        const QIcon stop = QProxyStyle::standardIcon(SP_MessageBoxCritical);
        if (!stop.isNull()) {
            stop_ = QIcon(stop.pixmap(QSize(size, size), qApp->devicePixelRatio()));
        }
    }

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (icon == SP_MessageBoxCritical && !stop_.isNull()) {
            return stop_;
        }
        return QProxyStyle::standardIcon(icon, option, widget);
    }

private:
    QIcon stop_;
};

QPointer<ErrorBoxStyle> errorBoxStyle;

void PrepareErrorBoxStyle() {
    if (errorBoxStyle != nullptr || QApplication::style() == nullptr) {
        return;
    }
    errorBoxStyle = new ErrorBoxStyle(QApplication::style()->name());
    errorBoxStyle->setParent(qApp);
}

// Gives the box its stop icon, from what was made at the start, and the application's window
// icon as its own: a window without one shows its parent's, the main form's every size.
//
// The box is a fixed-size dialog with a title bar whose one button closes it: it cannot be
// minimised (it is modal, and would leave its window blocked with nothing to show why) nor
// maximised. Its OK button shows its text alone; some styles and desktops would add an icon.
void PrepareErrorBox(QMessageBox& box) {
    if (errorBoxStyle != nullptr) {
        box.setStyle(errorBoxStyle);
    }
    box.setIcon(QMessageBox::Critical);
    box.setWindowIcon(QApplication::windowIcon());
    box.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                       Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    if (QAbstractButton* ok = box.button(QMessageBox::Ok)) {
        ok->setIcon(QIcon());
    }
}

QPointer<QWidget> openingBox;

// Marks the box opening from when it is shown until the window system gives it the keyboard.
class OpeningWatch : public QObject {
public:
    explicit OpeningWatch(QWidget& box) {
        openingBox = &box;
        box.installEventFilter(this);
    }
    ~OpeningWatch() override { Closed(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (openingBox == nullptr) {
            return false;
        }
        if (event->type() == QEvent::WindowActivate) {
            openingBox = nullptr;
            OpeningBoxHasTheKeyboard(*static_cast<QWidget*>(watched));
        } else if (event->type() == QEvent::Hide) {
            Closed();
        }
        return false;
    }

private:
    static void Closed() {
        if (openingBox != nullptr) {
            openingBox = nullptr;
            OpeningBoxClosed();
        }
    }
};

// The box that says memory ran out, made as the main window first shows and kept hidden with
// everything it needs to show: its window with its icon, the picture it paints into at its size,
// and the pictures and letters it paints with, in Qt's caches. When memory runs out later, a new
// box could not be made, or would open black; this one is shown instead.
struct OutOfMemoryBox {
    std::string caption;
    std::string text;
    QPointer<QMessageBox> box;
};

OutOfMemoryBox outOfMemoryBox;

// Whether the line that stands in for a box that could not be shown has been written since a box
// last showed: it is written once, however many errors follow.
bool boxLineWritten = false;

// Keeps what the prepared box set aside.
//
// Every paint of the box is of the whole box: Qt copies a part of a window's picture out through
// a buffer as large as the part, which it makes then, and the whole picture goes out as it is.
//
// A closing box is hidden, and its window stays: Qt ends a dialog's window as the dialog closes,
// and the window, its icon and its picture would be made anew from memory that has run out.
// Hiding it ends its exec() as closing does.
class KeepsTheBox : public QObject {
public:
    explicit KeepsTheBox(QWidget& box) : QObject(&box), box_(box) { box.installEventFilter(this); }
    void Watch(QWindow& window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::UpdateRequest:
        case QEvent::Expose:
            box_.update();
            return false;
        case QEvent::Close:
            if (watched->isWindowType()) {
                box_.hide();
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    QWidget& box_;
};

// While it is set aside, the box's window is marked as the desktop's kind of window, which is not
// one of the program's windows: Qt lists every window it has made to screen readers, shown or
// not, but for that kind and menus. Its true kind comes back as it opens.
void SetAside(QMessageBox& box) {
    box.windowHandle()->setFlags(Qt::Desktop);
}

void TakeOut(QMessageBox& box) {
    box.windowHandle()->setFlags(box.windowFlags());
}

void Unheard(QAccessibleEvent*) {}

void MakeOutOfMemoryBox(QWidget& window) {
    // A box of the window, as the other boxes are: it opens over it.
    auto* box =
        new QMessageBox(QMessageBox::NoIcon, QString::fromStdString(outOfMemoryBox.caption),
                        QString::fromStdString(outOfMemoryBox.text), QMessageBox::Ok, &window);
    outOfMemoryBox.box = box;
    PrepareErrorBox(*box);
    auto* keeps = new KeepsTheBox(*box);
    // Shown without reaching the screen, the box makes its window with the window's icon, takes
    // its size and paints once into a picture of that size, which stays. Screen readers hear
    // nothing of a show no one sees, and the window goes on taking input: the box is modal only
    // while exec() shows it.
    box->setModal(false);
    const QAccessible::UpdateHandler announce = QAccessible::installUpdateHandler(&Unheard);
    box->setAttribute(Qt::WA_DontShowOnScreen, true);
    box->show();
    box->repaint();
    box->hide();
    box->setAttribute(Qt::WA_DontShowOnScreen, false);
    QAccessible::installUpdateHandler(announce);
    keeps->Watch(*box->windowHandle());
    SetAside(*box);
}

// Shows the prepared box over the main window; before the program has shown its window, ends it
// instead. Where even the prepared box cannot be shown, one line on stderr says so, and the
// program goes on.
void ShowOutOfMemoryBox() noexcept {
    if (!WindowHasShown()) {
        EndOutOfMemoryAtStart("the window could not be made");
    }
    try {
        QMessageBox* box = outOfMemoryBox.box;
        if (box == nullptr || box->isVisible()) {
            throw std::bad_alloc();
        }
        TakeOut(*box);
        struct SetAsideAgain {
            QMessageBox& box;
            ~SetAsideAgain() { SetAside(box); }
        } again{*box};
        const OpeningWatch opening(*box);
        box->exec();
        boxLineWritten = false;
    } catch (...) {
        if (!boxLineWritten) {
            boxLineWritten = true;
            WriteOutOfMemoryLine("the error box could not be shown");
        }
    }
}

// What a new box may need in one block at most: a picture of it at twice the prepared box's size.
std::size_t MemoryForABox() {
    constexpr std::size_t kWithoutThePreparedBox = std::size_t{512} << 10;
    const QMessageBox* box = outOfMemoryBox.box;
    return box != nullptr ? 2 * PixelBytes(*box) : kWithoutThePreparedBox;
}

} // namespace

void PrepareOutOfMemoryBoxOver(QWidget& window) {
    if (outOfMemoryBox.box == nullptr && !outOfMemoryBox.text.empty()) {
        MakeOutOfMemoryBox(window);
    }
}

bool OutOfMemoryBoxIsOpen() {
    return outOfMemoryBox.box != nullptr && outOfMemoryBox.box->isVisible();
}

bool ShowsOutOfMemory(const std::string& caption, const std::string& text) noexcept {
    const bool prepared = !outOfMemoryBox.text.empty() && caption == outOfMemoryBox.caption &&
                          text == outOfMemoryBox.text;
    if (!prepared && CanAllocate(MemoryForABox())) {
        return false;
    }
    ShowOutOfMemoryBox();
    return true;
}

QWidget* OpeningBox() {
    return openingBox.data();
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

void PrepareOutOfMemoryBox(const String& caption, const String& text) {
    // The box itself is made with the window it opens over, as that first shows.
    qt::outOfMemoryBox.caption = caption;
    qt::outOfMemoryBox.text = text;
}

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

void ShowMessageBox(const FormPeer* owner, const String& caption, const String& text) {
    // The box about memory running out, or any box while memory is too short to make a new one.
    if (qt::ShowsOutOfMemory(caption, text)) {
        return;
    }
    QWidget* parent = QApplication::activeWindow();
    if (parent == nullptr && owner != nullptr) {
        QWidget& window = qt::WidgetOfPeer(*owner);
        parent = window.isVisible() ? &window : nullptr;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok, parent);
    qt::PrepareErrorBox(box);
    if (caption.empty()) {
        qt::ShowEmptyTitle(box);
    }
    qt::WaitForPixels(box, false);
    const qt::OpeningWatch opening(box);
    box.exec();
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
