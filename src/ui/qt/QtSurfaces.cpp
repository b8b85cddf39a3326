// The backend's own painted widgets: the panel (its colour, bevels and centred caption) and the
// image (the bitmap shown one pixel for one pixel, straight from the core's buffer, painted at
// once when the layer's frame pacing asks), with the mouse releases the image receives.
#include "Image.h"
#include "Panel.h"
#include "QtPeers_p.h"
#include "QtTesting.h"
#include "Reports.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace ui::qt {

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

// ---- The panel ----

class PanelWidget : public QWidget {
public:
    explicit PanelWidget(TPanel& panel) : panel_(panel) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QRect area = rect();
        painter.fillRect(area, ToQColor(panel_.Color()));
        const auto drawBevel = [&](TBevelCut cut) {
            if (cut == bvNone) {
                return;
            }
            const QColor light = palette().color(QPalette::Light);
            const QColor dark = palette().color(QPalette::Dark);
            const QColor& topLeft = cut == bvRaised ? light : dark;
            const QColor& bottomRight = cut == bvRaised ? dark : light;
            painter.fillRect(QRect(area.left(), area.top(), area.width(), 1), topLeft);
            painter.fillRect(QRect(area.left(), area.top(), 1, area.height()), topLeft);
            painter.fillRect(QRect(area.left(), area.bottom(), area.width(), 1), bottomRight);
            painter.fillRect(QRect(area.right(), area.top(), 1, area.height()), bottomRight);
            area.adjust(1, 1, -1, -1);
        };
        drawBevel(panel_.BevelOuter());
        drawBevel(panel_.BevelInner());
        if (!panel_.Caption().empty()) {
            // The caption shows wherever the panel is bare: where no control covers it, and
            // beside an image's picture, where the image is clear. A control may leave some of
            // its pixels unpainted (a list box's frame does, on a scaled screen), and the
            // caption's letters would show through them as stray dark dots; the background may
            // show there, as it does beside any control.
            QRegion uncovered(rect());
            for (const QObject* object : children()) {
                const auto* child = qobject_cast<const QWidget*>(object);
                if (child != nullptr && !child->isWindow() && child->isVisible()) {
                    uncovered -= CoveredBy(*child);
                }
            }
            painter.setClipRegion(uncovered);
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(area, Qt::AlignCenter, QString::fromStdString(panel_.Caption()));
        }
    }

private:
    TPanel& panel_;
};

class PanelPeer : public WidgetPeer<backend::ControlPeer, PanelWidget> {
public:
    explicit PanelPeer(TPanel& panel) : WidgetPeer(panel, std::make_unique<PanelWidget>(panel)) {}
    // The panel paints its colour itself.
    void ColorChanged() override { Invalidate(); }
};

} // namespace

// ---- The image ----

// The image is a drawing area to screen readers, a canvas, rather than a plain widget; its name
// and description are the control's.
class ImageWidget : public QWidget, public HasAccessibleRole {
public:
    explicit ImageWidget(TImage& image);
    ~ImageWidget() override;

    QAccessible::Role AccessibleRole() const override { return QAccessible::Canvas; }

    TImage& Image() const { return image_; }
    // Where the picture shows, in the widget's pixels; empty without one.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TImage& image_;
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
                backend::report::ImageReleased(image->Image(), button, ShiftOf(mouse), local.x(),
                                               local.y());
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

namespace {

// Tells the layer before an input event reaches a window, so that a picture that waits to be
// painted shows before the input runs (the layer's frame pacing decides which and when).
class InputWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Each input event reaches its window first; looking there sees it once.
        if (event->isInputEvent() && watched->isWindowType()) {
            backend::report::InputComing();
        }
        return false;
    }
};

} // namespace

ImageWidget::ImageWidget(TImage& image) : image_(image) {
    InstallApplicationFilter<MouseRouter>();
    InstallApplicationFilter<InputWatch>();
    InstallAccessibleRoles();
}

ImageWidget::~ImageWidget() = default;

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
    backend::report::ImagePainted(image_);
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
        backend::report::ImageReleased(image_, mbLeft, ShiftOf(*event), pixel.x(), pixel.y());
    }
}

namespace {

class ImagePeer : public WidgetPeer<backend::ImagePeer, ImageWidget> {
public:
    explicit ImagePeer(TImage& image) : WidgetPeer(image, std::make_unique<ImageWidget>(image)) {}
    void PictureChanged() override { Typed().update(); }
    // Paints and hands the window's changed parts to the window system before it returns.
    void PaintNow() override { Typed().repaint(); }
    std::chrono::steady_clock::duration RefreshInterval() const override {
        const QScreen* display = Typed().screen();
        const qreal hertz =
            display != nullptr && display->refreshRate() > 0 ? display->refreshRate() : 60;
        return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<qreal>(1 / hertz));
    }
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

std::unique_ptr<ControlPeer> MakePanelPeer(TPanel& panel) {
    return std::make_unique<qt::PanelPeer>(panel);
}

std::unique_ptr<ImagePeer> MakeImagePeer(TImage& image) {
    return std::make_unique<qt::ImagePeer>(image);
}

} // namespace ui::backend
