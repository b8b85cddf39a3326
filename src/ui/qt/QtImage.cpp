// The image control on Qt: the bitmap shown one pixel for one pixel, its frames paced while
// input keeps arriving, and the mouse releases it receives.
#include "Display.h"
#include "QtPeers_p.h"
#include "QtTesting.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <utility>
#include <vector>

namespace ui::qt {

class ImageWidget : public QWidget {
public:
    explicit ImageWidget(TImage& image);
    ~ImageWidget() override;

    TImage& Image() const { return image_; }
    // Where the picture shows, in the widget's pixels; empty without one.
    QRect PictureRect() const;
    // Repaints on a later turn of the event loop, however often it is asked before then; and,
    // should input keep that turn from coming, before the next input event once a display
    // refresh has passed since the last frame.
    void ScheduleUpdate();
    // Paints now if a changed picture waits and the last frame is a display refresh old.
    void ShowIfDue();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TImage& image_;
    bool updatePending_ = false;
    std::chrono::steady_clock::time_point lastFrame_;
};

namespace {

// Positions are fractional on a scaled screen. Qt picks the widget under the pointer by the
// window position rounded to the nearest whole pixel (QPointF::toPoint), so the position inside
// the image is that same whole pixel less the image's place in its window: a click that reaches
// the image by its place is always inside it, and its first column is 0.
QPoint PixelIn(const QWidget& widget, const QPointF& windowPosition) {
    return widget.mapFrom(widget.window(), windowPosition.toPoint());
}

TShiftState ShiftOf(const QMouseEvent& event) {
    TShiftState shift = 0;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const Qt::MouseButtons buttons = event.buttons();
    if (modifiers & Qt::ShiftModifier) {
        shift |= ssShift;
    }
    if (modifiers & Qt::AltModifier) {
        shift |= ssAlt;
    }
    if (modifiers & Qt::ControlModifier) {
        shift |= ssCtrl;
    }
    if (buttons & Qt::LeftButton) {
        shift |= ssLeft;
    }
    if (buttons & Qt::RightButton) {
        shift |= ssRight;
    }
    if (buttons & Qt::MiddleButton) {
        shift |= ssMiddle;
    }
    return shift;
}

// Qt sends every release to the widget where the first button went down, and the window system
// sends it to the window where that press went down. The right and middle buttons do not hold
// the mouse, though: their release belongs to what lies under the pointer when it is made. So
// this filter looks at each right or middle release as it reaches a window. Made over another
// window than that one (another program's, say, that lies over it), it belongs to neither and
// is left alone. Otherwise it goes to the control under the pointer, found from the release's
// own place in its window and the controls' places as they stood when it happened, as Qt finds
// the target of a press: an image there takes it (the image itself ignores the right and middle
// releases Qt sends it), and any other control, given a right release with no other button
// down, opens its context menu.
//
// Qt opens a control's context menu at the right press on most platforms, and the menu then
// takes the release, so a right press on the edit box or the scroll bar that is released over
// the image would add no point. As on Windows, a menu opens at the right release instead, over
// the control under the pointer: the filter drops the context-menu requests Qt makes from the
// mouse itself, and posts one of its own at the release, which runs once the release has been
// delivered. Menus asked for from the keyboard are Qt's as ever.
class MouseRouter : public QObject {
public:
    using QObject::QObject;

private:
    static QWidget* TopLevelOf(const QWindow* window) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowHandle() == window) {
                return widget;
            }
        }
        return nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ContextMenu) {
            // Qt's own, made from a press or a release that came from the window system, are
            // spontaneous as that was; the one posted below is not.
            return event->spontaneous() && static_cast<const QContextMenuEvent&>(*event).reason() ==
                                               QContextMenuEvent::Mouse;
        }
        if (event->type() != QEvent::MouseButtonRelease || !watched->isWindowType()) {
            return false;
        }
        const auto& mouse = static_cast<const QMouseEvent&>(*event);
        TMouseButton button;
        if (mouse.button() == Qt::RightButton) {
            button = mbRight;
        } else if (mouse.button() == Qt::MiddleButton) {
            button = mbMiddle;
        } else {
            return false;
        }
        const auto* window = static_cast<const QWindow*>(watched);
        if (ReleasedOverAnotherWindow(*window, mouse)) {
            return false;
        }
        // A window under a modal one gets no input.
        const QWindow* modal = QGuiApplication::modalWindow();
        if (modal != nullptr && modal != window) {
            return false;
        }
        QWidget* top = TopLevelOf(window);
        if (top == nullptr) {
            return false;
        }
        const QPoint place = mouse.position().toPoint();
        QWidget* under = top->childAt(place);
        if (auto* image = dynamic_cast<ImageWidget*>(under)) {
            if (image->isEnabled()) {
                const QPoint local = PixelIn(*image, mouse.position());
                image->Image().MouseUp(button, ShiftOf(mouse), local.x(), local.y());
            }
            return false;
        }
        if (button == mbRight && mouse.buttons() == Qt::NoButton) {
            QWidget* target = under != nullptr ? under : top;
            QCoreApplication::postEvent(
                target, new QContextMenuEvent(QContextMenuEvent::Mouse, target->mapFrom(top, place),
                                              mouse.globalPosition().toPoint(), mouse.modifiers()));
        }
        return false;
    }
};

// Puts one Filter, made on first use, in front of every event the application delivers.
template <class Filter> void InstallApplicationFilter() {
    static QPointer<Filter> filter;
    if (filter == nullptr) {
        filter = new Filter(qApp);
        qApp->installEventFilter(filter);
    }
}

} // namespace

// ---- Frames while input keeps arriving ----
//
// A changed bitmap asks Qt for a repaint, which Qt posts to the window as a low-priority event.
// The window system's input, though, is handed out in batches: every input event queued since the
// last batch, one after another, before any posted event runs. When each input event takes longer
// to handle than the next one takes to come (a scroll-bar step on a large figure while a key
// repeats), each batch gathers more events than the one before, and the repaint waits behind all
// of them: the picture stands still while the key is held and jumps once it is let go.
//
// So before an input event reaches a window, every image whose picture changed since it last
// painted paints at once, if that last frame is a display refresh old. The handler that changed
// the bitmap has finished by then, so what shows is a whole figure; the input itself still runs
// afterwards, in order, and at most one frame is spent per refresh however fast the input comes.

namespace {

FrameClock& CurrentFrameClock() {
    static FrameClock clock;
    return clock;
}

std::chrono::steady_clock::time_point FrameTime() {
    const FrameClock& clock = CurrentFrameClock();
    return clock ? clock() : std::chrono::steady_clock::now();
}

// The images whose picture changed since they last painted.
std::vector<ImageWidget*>& WaitingImages() {
    static std::vector<ImageWidget*> images;
    return images;
}

class FramePacer : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Each input event reaches its window first; looking there sees it once.
        if (event->isInputEvent() && watched->isWindowType() && !WaitingImages().empty()) {
            // A copy: painting takes an image off the list.
            const std::vector<ImageWidget*> waiting = WaitingImages();
            for (ImageWidget* image : waiting) {
                image->ShowIfDue();
            }
        }
        return false;
    }
};

} // namespace

FrameClock SetFrameClock(FrameClock clock) {
    return std::exchange(CurrentFrameClock(), std::move(clock));
}

namespace {

// Screen readers learn that the image is a drawing area, a canvas, rather than a plain widget;
// its name and description are the control's.
QAccessibleInterface* ImageAccessible(const QString&, QObject* object) {
    auto* image = dynamic_cast<ImageWidget*>(object);
    return image != nullptr ? new QAccessibleWidget(image, QAccessible::Canvas) : nullptr;
}

} // namespace

ImageWidget::ImageWidget(TImage& image) : image_(image) {
    InstallApplicationFilter<MouseRouter>();
    InstallApplicationFilter<FramePacer>();
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&ImageAccessible);
        return true;
    }();
    (void)factoryInstalled;
}

ImageWidget::~ImageWidget() {
    std::erase(WaitingImages(), this);
}

void ImageWidget::ScheduleUpdate() {
    // Qt paints on a later turn of the event loop anyway; asking once until then is enough, and
    // a figure of a million lines asks a million times.
    if (!updatePending_) {
        updatePending_ = true;
        WaitingImages().push_back(this);
        update();
    }
}

void ImageWidget::ShowIfDue() {
    if (!updatePending_) {
        return;
    }
    const QScreen* display = screen();
    const qreal hertz =
        display != nullptr && display->refreshRate() > 0 ? display->refreshRate() : 60;
    if (FrameTime() - lastFrame_ >= std::chrono::duration<qreal>(1 / hertz)) {
        // Paints and hands the window's changed parts to the window system before it returns.
        repaint();
    }
}

QRect ImageWidget::PictureRect() const {
    TPicture& picture = *image_.Picture();
    if (!picture.HasBitmap()) {
        return QRect();
    }
    const core::PixelBuffer pixels = picture.Bitmap()->Pixels();
    if (pixels.pixels == nullptr) {
        return QRect();
    }
    const QSize size(pixels.width, pixels.height);
    if (image_.Stretch()) {
        return rect();
    }
    if (image_.Center()) {
        return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    }
    return QRect(QPoint(0, 0), size);
}

void ImageWidget::paintEvent(QPaintEvent* event) {
    if (updatePending_) {
        updatePending_ = false;
        std::erase(WaitingImages(), this);
    }
    lastFrame_ = FrameTime();
    // The bitmap's own memory, wrapped and not copied: QPainter reads the pixels straight from the
    // buffer the canvas draws on, and copies only the exposed part to the window's back store.
    // Beside the picture nothing is painted: the parent shows through there, as it paints itself.
    const QRect place = PictureRect();
    if (place.isEmpty()) {
        return;
    }
    const QImage pixels = ImageOver(image_.Picture()->Bitmap()->Pixels());
    QPainter painter(this);
    if (image_.Stretch()) {
        painter.drawImage(place, pixels);
    } else {
        const QRect exposed = event->rect() & place;
        if (!exposed.isEmpty()) {
            painter.drawImage(exposed.topLeft(), pixels, exposed.translated(-place.topLeft()));
        }
    }
}

void ImageWidget::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void ImageWidget::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Right and middle releases arrive through MouseRouter, by the pointer's place.
    if (event->button() == Qt::LeftButton) {
        const QPoint pixel = PixelIn(*this, event->scenePosition());
        image_.MouseUp(mbLeft, ShiftOf(*event), pixel.x(), pixel.y());
    }
}

namespace {

class ImagePeer : public WidgetPeer<backend::ImagePeer, ImageWidget> {
public:
    explicit ImagePeer(TImage& image) : WidgetPeer(image, std::make_unique<ImageWidget>(image)) {}
    void PictureChanged() override { Typed().ScheduleUpdate(); }
};

} // namespace

QRegion CoveredBy(const QWidget& child) {
    if (const auto* image = dynamic_cast<const ImageWidget*>(&child)) {
        return QRegion(image->PictureRect().translated(image->pos()) & image->geometry());
    }
    return QRegion(child.geometry());
}

} // namespace ui::qt

namespace ui::backend {

std::unique_ptr<ImagePeer> MakeImagePeer(TImage& image) {
    return std::make_unique<qt::ImagePeer>(image);
}

} // namespace ui::backend
