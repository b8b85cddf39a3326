// The Qt backend while memory runs short: how much can still be had, the end of a start that memory
// cuts short, and windows that wait for memory instead of painting without it.
//
// Qt's widget and painting code does not survive an allocation failing inside it: built without
// exceptions, it goes on with the null pointer it got and crashes, or it paints onto a picture it
// could not make and says so for every widget and every step of every paint. So the backend asks
// first, wherever Qt is about to make something large (a window's pixels, a list view's row
// positions, the threads and windows of the start): it takes the block it will need and gives it
// back at once, and when that fails it does not call Qt there, but waits and asks again later.
#include "QtApplication.h"
#include "QtPeers_p.h"
#include "Reports.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
// Qt's private interface to the window's picture, for one question Qt answers nowhere else, as
// it stands in Qt 6.4.2 (Debian 12's qt6-base-private-dev): whether the platform's picture of the
// window was made (see PictureStands). QBackingStore::paintDevice, the public way to it, hands
// back another picture while Qt scales the window, one that does not show a picture that failed,
// and reads the platform's picture without checking that it has one.
#include <qpa/qplatformbackingstore.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <new>
#include <pthread.h>
#include <unistd.h>
#include <utility>

namespace ui::qt {

namespace {

// Where the block asked for goes before it is given back; being volatile, the compiler cannot
// leave out the request it came from.
void* volatile askedFor = nullptr;

} // namespace

bool CanAllocate(std::size_t bytes) {
    askedFor = std::malloc(bytes == 0 ? 1 : bytes);
    if (askedFor == nullptr) {
        return false;
    }
    std::free(askedFor);
    askedFor = nullptr;
    return true;
}

std::size_t PixelBytes(const QWidget& window) {
    const qreal ratio = window.devicePixelRatioF();
    const auto width = static_cast<std::size_t>(window.width() * ratio + 1);
    const auto height = static_cast<std::size_t>(window.height() * ratio + 1);
    return width * height * 4;
}

void WriteOutOfMemoryLine(const char* what) noexcept {
    // Put together on the stack and written with one write: nothing here takes memory. The
    // program's name is its title: the file name cut at the first ".", every character after the
    // first in lower case.
    char line[256];
    std::size_t length = 0;
    const auto append = [&](const char* text) {
        for (; *text != '\0' && length + 1 < sizeof line; ++text) {
            line[length++] = *text;
        }
    };
    const std::size_t nameStart = length;
    append(program_invocation_short_name);
    for (std::size_t i = nameStart; i < length; ++i) {
        if (line[i] == '.') {
            length = i;
            break;
        }
        if (i > nameStart && line[i] >= 'A' && line[i] <= 'Z') {
            line[i] = static_cast<char>(line[i] - 'A' + 'a');
        }
    }
    append(": out of memory: ");
    append(what);
    line[length++] = '\n';
    std::fflush(stderr);
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, length);
}

void EndOutOfMemoryAtStart(const char* what) noexcept {
    WriteOutOfMemoryLine(what);
    // Not a return: the application object's end would wait on threads and windows half made.
    std::_Exit(kExitOutOfMemory);
}

bool RoomToStart(std::size_t bytes) {
    const bool room = CanAllocate(bytes);
#if defined(__GLIBC__)
    // The C library keeps a block it got from the top of its heap once it is given back, for the
    // next request; so large a block would hold address space that the threads' stacks and the
    // libraries the start loads still need.
    malloc_trim(0);
#endif
    return room;
}

void RequireMemoryToStart(const char* what, std::size_t bytes) {
    if (!RoomToStart(bytes)) {
        EndOutOfMemoryAtStart(what);
    }
}

bool RoomForAThread() {
    std::size_t stack = 0;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
    }
    return RoomToStart(stack + kMemoryToStart);
}

void RequireMemoryToConnect() {
    constexpr std::size_t kMemoryToConnect = std::size_t{32} << 20;
    RequireMemoryToStart("the window system could not be started", kMemoryToConnect);
}

void ShareOneHeapAmongThreads() {
#if defined(__GLIBC__)
    // The C library gives each thread that allocates a heap of its own, reserving 64 MiB of the
    // address space for it at once. Under a limit on the address space, those reservations take
    // what is left at moments no check can foresee, from threads of Qt's whose own allocations
    // then fail where nothing can catch them. The program's threads allocate little and rarely;
    // one heap serves them all, and what a start needs is what it asks for.
    mallopt(M_ARENA_MAX, 1);
#endif
}

namespace {

// Whether the main window has had room for its pixels once: from then on the program has
// started, and memory running out is shown in the error box rather than ending it.
bool windowHasShown = false;

// What is to happen once it has.
std::function<void()>& OnceTheWindowShows() {
    static std::function<void()> then;
    return then;
}

void TheWindowHasShown() {
    if (!windowHasShown) {
        windowHasShown = true;
        if (const std::function<void()> then = std::exchange(OnceTheWindowShows(), {})) {
            then();
        }
    }
}

// How long a window, a list or a box waits before asking for memory again.
constexpr int kMemoryRetryMs = 200;

// What a paint may ask for besides the window's picture, in one block: a larger cache of the
// letters drawn, the rows of a clip, the outline of a shape. Qt's painting does not survive one
// of those failing either, so a paint waits while this much cannot be had.
constexpr std::size_t kPaintingRoom = std::size_t{512} << 10;

// Keeps a top-level window from painting while its pixels cannot be had.
//
// A window paints into a picture of its whole size, which Qt makes when the window first shows
// and each time its size changes, and copies each changed part out of it to the window system;
// on X11 that goes through a buffer as large as the part, made then, unless the part is the whole
// picture. Should the picture not be made, Qt paints every widget onto nothing, warning at every
// step, and on X11 keeps the failed picture while the size stays the same: the window never
// paints again, not even once memory is back. Should the buffer not be made, the failure leaves
// Qt's painting half done.
//
// So before Qt paints (an update, an exposure, a new size), the window asks for a block the size
// of its whole picture. While its picture stands at its size, a paint needs no new picture: when
// the block cannot be had, the paint is made of the whole window, which goes out without a
// buffer, as long as kPaintingRoom can be had. When that cannot be had either, or a new picture
// is needed and the block cannot be had, the window's updates are switched off: Qt paints
// nothing, and says nothing. The window asks again every kMemoryRetryMs; once it can have what it
// needs, a picture that failed meanwhile is dropped so that Qt makes it afresh, and updates come
// back on, which repaints the whole window from what its controls hold now. As a window starts to
// wait, the error box says "Out of memory"; should the main window never have had room to show
// at all, the start ends there instead, with one line and kExitOutOfMemory.
class PixelsGate : public QObject {
public:
    PixelsGate(QWidget& window, bool mainWindow)
        : QObject(&window), window_(window), mainWindow_(mainWindow) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::UpdateRequest:
        case QEvent::Expose:
        case QEvent::Resize:
        case QEvent::Show:
            Check();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The window's QWindow, made when the window first shows, delivers its exposures.
    void WatchWindowHandle() {
        if (QWindow* handle = window_.windowHandle(); handle != nullptr && handle != handle_) {
            handle_ = handle;
            handle->installEventFilter(this);
        }
    }

    // Whether the window has a picture of its present size to paint into.
    bool PictureStands() const {
        const QBackingStore* store = window_.backingStore();
        if (store == nullptr || store->handle() == nullptr || store->size() != window_.size()) {
            return false;
        }
        const QPaintDevice* device = store->handle()->paintDevice();
        return device != nullptr && (device->devType() != QInternal::Image ||
                                     !static_cast<const QImage*>(device)->isNull());
    }

    void Check() {
        WatchWindowHandle();
        if (waiting_ || !window_.isVisible()) {
            return;
        }
        const bool room = CanAllocate(PixelBytes(window_));
        if (PictureStands()) {
            if (!room) {
                if (!CanAllocate(kPaintingRoom)) {
                    Wait();
                    return;
                }
                window_.update();
            }
        } else if (room) {
            DropFailedPicture();
        } else {
            Wait();
            return;
        }
        if (mainWindow_) {
            TheWindowHasShown();
        }
    }

    void Wait() {
        if (mainWindow_ && !windowHasShown) {
            EndOutOfMemoryAtStart("the window could not be shown");
        }
        waiting_ = true;
        window_.setUpdatesEnabled(false);
        RetryLater();
        ReportOutOfMemory();
    }

    void RetryLater() {
        QTimer::singleShot(kMemoryRetryMs, this, [this] { Retry(); });
    }

    void Retry() {
        if (!CanAllocate(PictureStands() ? kPaintingRoom : PixelBytes(window_))) {
            RetryLater();
            return;
        }
        DropFailedPicture();
        waiting_ = false;
        window_.setUpdatesEnabled(true);
        window_.update();
        // Qt asks for a paint when the first widget of a window changes; the changes it kept
        // while the window waited would wait for ever for the next one to come.
        QCoreApplication::postEvent(&window_, new QEvent(QEvent::UpdateRequest),
                                    Qt::LowEventPriority);
    }

    // A picture that could not be made stays unmade on X11 as long as the size does not change;
    // a picture of no size has Qt make the whole one on the next paint.
    void DropFailedPicture() {
        QBackingStore* store = window_.backingStore();
        if (store != nullptr && store->handle() != nullptr && store->size() == window_.size() &&
            !PictureStands()) {
            store->resize(QSize(0, 0));
        }
    }

    QWidget& window_;
    QPointer<QWindow> handle_;
    const bool mainWindow_;
    bool waiting_ = false;
};

} // namespace

void WaitForPixels(QWidget& window, bool mainWindow) {
    new PixelsGate(window, mainWindow);
}

bool WindowHasShown() {
    return windowHasShown;
}

void WhenTheWindowHasShown(std::function<void()> then) {
    if (windowHasShown) {
        then();
    } else {
        OnceTheWindowShows() = std::move(then);
    }
}

namespace {

// The box that says memory ran out, once it is made.
QPointer<QWidget> outOfMemoryBox;

} // namespace

void SayOutOfMemoryWith(QWidget& box) {
    outOfMemoryBox = &box;
}

void ReportOutOfMemory() noexcept {
    // While the box says so already, there is nothing to add.
    if (outOfMemoryBox != nullptr && outOfMemoryBox->isVisible()) {
        return;
    }
    // The box opens once control is back in the event loop, as a handler's error does.
    try {
        throw std::bad_alloc();
    } catch (...) {
        backend::report::CaughtException();
    }
}

void RetryWhenMemoryIsBack(QObject& owner, std::function<void()> retry) {
    QTimer::singleShot(kMemoryRetryMs, &owner, std::move(retry));
}

} // namespace ui::qt
