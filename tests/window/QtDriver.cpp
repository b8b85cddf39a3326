// The window tests' driver on the Qt backend: Qt Test's events sent to the window, as the
// window system hands them over, and the widgets' own state read back.
#include "Driver.h"
#include "FormFixture.h"
#include "FramePacer.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListView>
#include <qpa/qwindowsysteminterface.h>

namespace window_test {
namespace {

Qt::MouseButton QtButton(ui::TMouseButton button) {
    // A button that is neither left nor right comes out as the middle one, so the mapping has no
    // failing case.
    return button == ui::mbLeft    ? Qt::LeftButton
           : button == ui::mbRight ? Qt::RightButton
                                   : Qt::MiddleButton;
}

Qt::KeyboardModifiers QtModifiers(ui::TShiftState shift) {
    // The shift state is a set of bits, tested one by one: ssShift and ssAlt together give
    // ShiftModifier | AltModifier. Bits other than these three are ignored.
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    modifiers |= (shift & ui::ssShift) != 0 ? Qt::ShiftModifier : Qt::NoModifier;
    modifiers |= (shift & ui::ssCtrl) != 0 ? Qt::ControlModifier : Qt::NoModifier;
    modifiers |= (shift & ui::ssAlt) != 0 ? Qt::AltModifier : Qt::NoModifier;
    return modifiers;
}

// The Qt key of a key, adding the modifier Qt gives it (Backtab comes with Shift, Enter from
// the keypad).
Qt::Key QtKey(Key key, Qt::KeyboardModifiers& modifiers) {
    // There is no default label, so a value outside the list drops out of the switch and is taken
    // as Tab.
    switch (key) {
    case Key::Left:
        return Qt::Key_Left;
    case Key::Right:
        return Qt::Key_Right;
    case Key::Up:
        return Qt::Key_Up;
    case Key::Down:
        return Qt::Key_Down;
    case Key::PageUp:
        return Qt::Key_PageUp;
    case Key::PageDown:
        return Qt::Key_PageDown;
    case Key::Home:
        return Qt::Key_Home;
    case Key::End:
        return Qt::Key_End;
    case Key::Tab:
        return Qt::Key_Tab;
    case Key::ShiftTab:
        modifiers |= Qt::ShiftModifier;
        return Qt::Key_Backtab;
    case Key::Space:
        return Qt::Key_Space;
    case Key::Return:
        return Qt::Key_Return;
    case Key::Enter:
        modifiers |= Qt::KeypadModifier;
        return Qt::Key_Enter;
    }
    return Qt::Key_Tab;
}

QPoint QtPoint(ui::TPoint point) {
    return QPoint(point.x, point.y);
}

// QRect's right() and bottom() name the last pixel inside, one less than the edge the layer's
// rectangles hold, so the edges are worked out from the size. A QRect at (0, 31) sized 607 by 524
// has right() 606 but becomes (0, 31, 607, 555).
ui::TRect LayerRect(const QRect& rect) {
    return ui::TRect(rect.left(), rect.top(), rect.left() + rect.width(),
                     rect.top() + rect.height());
}

// Climbs the layer's parents to the control that has none. The cast to a reference throws
// std::bad_cast if that topmost control is not a form, so the control must already sit in one.
const ui::TForm& FormOf(const ui::TControl& control) {
    const ui::TControl* top = &control;
    while (top->Parent() != nullptr) {
        top = top->Parent();
    }
    return dynamic_cast<const ui::TForm&>(*top);
}

class QtDriver final : public Driver {
public:
    void ProcessEvents() override { QCoreApplication::processEvents(); }

    bool WaitShown(const ui::TForm& form) override {
        QWidget* window = ui::qt::WidgetOf(form);
        // Exposure comes first, since a window that is not on screen yet cannot be made active.
        // Activation matters to Type and QueueKey, which send their keys to whatever window has
        // the focus. Either wait gives false when it times out.
        if (!QTest::qWaitForWindowExposed(window)) {
            return false;
        }
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }

    void Press(const ui::TControl& control, ui::TMouseButton button, ui::TPoint point,
               ui::TShiftState shift) override {
        // The namespace must be named here: inside the class, plain Press finds this method and
        // hides the fixture's function of the same name.
        window_test::Press(&control, QtButton(button), QtPoint(point), QtModifiers(shift));
        ProcessEvents();
    }

    void Release(const ui::TControl& control, ui::TMouseButton button, ui::TPoint point,
                 ui::TShiftState shift) override {
        window_test::Release(&control, QtButton(button), QtPoint(point), QtModifiers(shift));
        ProcessEvents();
    }

    void Click(const ui::TControl& control, ui::TPoint point, ui::TMouseButton button) override {
        // Going through Press and Release lets the event loop turn between the two, so the control
        // has handled the press before the release arrives.
        Press(control, button, point, 0);
        Release(control, button, point, 0);
    }

    void DoubleClick(const ui::TControl& control, ui::TPoint point) override {
        // Qt Test sends the whole sequence of two presses and two releases, so no separate click
        // is needed before it.
        QTest::mouseDClick(WindowOf(&control), Qt::LeftButton, Qt::NoModifier,
                           InWindow(&control, QtPoint(point)));
        ProcessEvents();
    }

    void Drag(const ui::TControl& control, ui::TPoint from, ui::TPoint to) override {
        Press(control, ui::mbLeft, from, 0);
        // One jump straight to the end, with no points between. The events are processed before
        // the release so that the control sees the move while the button is still down. Both
        // points are in the control's own coordinates.
        QTest::mouseMove(WindowOf(&control), InWindow(&control, QtPoint(to)));
        ProcessEvents();
        Release(control, ui::mbLeft, to, 0);
    }

    void Type(Key key, ui::TShiftState shift) override {
        // Qt Test presses the modifier keys before the key and lets them go after it.
        Qt::KeyboardModifiers modifiers = QtModifiers(shift);
        const Qt::Key qtKey = QtKey(key, modifiers);
        QWindow* window = QGuiApplication::focusWindow();
        // Without a focus window the key is dropped, but waiting events are still processed.
        if (window != nullptr) {
            QTest::keyClick(window, qtKey, modifiers);
        }
        ProcessEvents();
    }

    // Unlike Type, this leaves the events in Qt's queue: asynchronous delivery returns at once and
    // nothing here turns the event loop. InputWaiting can then see them, and a test can pile up
    // strokes before the program handles the first.
    void QueueKey(Key key, KeyStroke stroke) override {
        using Delivery = QWindowSystemInterface::AsynchronousDelivery;
        QWindow* window = QGuiApplication::focusWindow();
        if (window == nullptr) {
            return;
        }
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        const Qt::Key qtKey = QtKey(key, modifiers);
        // Each press and repeat a keyboard's repeat interval (30 a second) after the one before,
        // as the window system stamps them.
        constexpr ulong kRepeatIntervalMs = 33;
        // Only a press moves the clock; a release carries the time of the press before it.
        // Starting from 0, a press is stamped 33, and a repeat after it is a release at 33 and a
        // press at 66.
        const auto queue = [&](QEvent::Type type, bool autoRepeat) {
            if (type == QEvent::KeyPress) {
                keyTime_ += kRepeatIntervalMs;
            }
            QWindowSystemInterface::handleKeyEvent<Delivery>(window, keyTime_, type, qtKey,
                                                             modifiers, QString(), autoRepeat);
        };
        switch (stroke) {
        case KeyStroke::Press:
            queue(QEvent::KeyPress, false);
            break;
        case KeyStroke::Repeat:
            // X11's repeats, as Qt hands them on: a release and a press, both marked repeats.
            queue(QEvent::KeyRelease, true);
            queue(QEvent::KeyPress, true);
            break;
        case KeyStroke::Release:
            queue(QEvent::KeyRelease, false);
            break;
        }
    }

    void Hold(const ui::TControl& control, ui::TPoint point,
              std::chrono::milliseconds time) override {
        window_test::Press(&control, Qt::LeftButton, QtPoint(point));
        // qWait keeps the event loop running while the button is down, so timers such as an
        // arrow's auto-repeat go on firing. A plain sleep would stop them.
        QTest::qWait(static_cast<int>(time.count()));
        window_test::Release(&control, Qt::LeftButton, QtPoint(point));
        ProcessEvents();
    }

    bool InputWaiting() override { return QWindowSystemInterface::windowSystemEventsQueued() > 0; }

    ui::TRect Part(const ui::TScrollBar& bar, BarPart part) override {
        // The slider is the starting value, which is what the Thumb case relies on when it just
        // breaks.
        QStyle::SubControl control = QStyle::SC_ScrollBarSlider;
        switch (part) {
        case BarPart::LeftArrow:
            control = QStyle::SC_ScrollBarSubLine;
            break;
        case BarPart::RightArrow:
            control = QStyle::SC_ScrollBarAddLine;
            break;
        case BarPart::TrackLeft:
            control = QStyle::SC_ScrollBarSubPage;
            break;
        case BarPart::TrackRight:
            control = QStyle::SC_ScrollBarAddPage;
            break;
        case BarPart::Thumb:
            break;
        }
        return LayerRect(ScrollBarPart(&bar, control));
    }

    ui::TRect NativeBounds(const ui::TControl& control) override {
        // A widget's geometry is relative to its parent widget, so the result compares with the
        // layer's bounds only where both have the same parent.
        return LayerRect(ui::qt::WidgetOf(control)->geometry());
    }

    // Asks Qt for the parent widget and then looks for the control that owns it, so the answer
    // does not lean on the layer's own Parent(). The form is tried first, then its components;
    // those that are not controls are passed over. Null means that no control of the form owns the
    // parent widget.
    const ui::TControl* NativeParent(const ui::TControl& control) override {
        const QWidget* parent = ui::qt::WidgetOf(control)->parentWidget();
        const ui::TForm& form = FormOf(control);
        if (ui::qt::WidgetOf(form) == parent) {
            return &form;
        }
        for (int i = 0; i < form.ComponentCount(); ++i) {
            const auto* candidate = dynamic_cast<const ui::TControl*>(form.Components(i));
            if (candidate != nullptr && ui::qt::WidgetOf(candidate) == parent) {
                return candidate;
            }
        }
        return nullptr;
    }

    bool NativeVisible(const ui::TControl& control) override {
        // Qt counts a widget as hidden while one of its ancestors is, even if the widget itself
        // was never hidden.
        return ui::qt::WidgetOf(control)->isVisible();
    }

    std::string NativeText(const ui::TControl& control) override {
        const QWidget* widget = ui::qt::WidgetOf(control);
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            return button->text().toStdString();
        }
        if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
            return edit->text().toStdString();
        }
        // What is neither a button nor a line edit gives its window title: the caption for a form,
        // and empty for a widget that was never given a title.
        return widget->windowTitle().toStdString();
    }

    FontSeen Font(const ui::TControl& control) override {
        const QFont font = ui::qt::WidgetOf(control)->font();
        // Qt reports a pixel size of -1 for a font that was set in points.
        return FontSeen{font.family().toStdString(), font.pixelSize()};
    }

    ui::TRect NativeClient(const ui::TForm& form) override {
        // For a top-level widget geometry() leaves out the frame, so this is the client area,
        // placed in screen coordinates.
        return LayerRect(ui::qt::WidgetOf(form)->geometry());
    }

    int NativeRowCount(const ui::TListBox& list) override {
        // The cast is unchecked and holds only while a list box is built on a QListView.
        const auto* view = static_cast<const QListView*>(ui::qt::WidgetOf(list));
        return view->model() != nullptr ? view->model()->rowCount() : 0;
    }

    void ResizeClient(const ui::TForm& form, int width, int height) override {
        ui::qt::WidgetOf(form)->resize(width, height);
        // Layout follows from events, so they are processed here for the caller to find the
        // controls already in their new places.
        ProcessEvents();
    }

    PixelsSeen Grab(const ui::TControl& control) override {
        // Pending layout and repaints are carried out first, or the grab could miss a change made
        // just before the call.
        ProcessEvents();
        // The control's part of its window, as the window paints it: what the parents paint
        // shows where the control paints nothing.
        const QWidget& widget = *ui::qt::WidgetOf(control);
        QWidget& window = *widget.window();
        const QRect area(widget.mapTo(&window, QPoint(0, 0)), widget.size());
        // RGB32 holds one pixel in 32 bits, which is what lets the rows below be read as uint32
        // values. The size is taken from the image and not from the widget, as a grab comes in
        // device pixels: at a scale of 2 it is twice as wide and high.
        const QImage shown = window.grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        PixelsSeen seen;
        seen.width = shown.width();
        seen.height = shown.height();
        seen.pixels.reserve(static_cast<std::size_t>(seen.width) *
                            static_cast<std::size_t>(seen.height));
        // Copying row by row packs the pixels without gaps, so pixel (x, y) ends up at y * width +
        // x.
        for (int y = 0; y < seen.height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(shown.constScanLine(y));
            seen.pixels.insert(seen.pixels.end(), row, row + seen.width);
        }
        return seen;
    }

private:
    // The time the last queued key press was stamped with, in milliseconds.
    ulong keyTime_ = 0;
};

} // namespace

Driver& TheDriver() {
    // Made on the first call and kept to the end of the program, so the key times go on rising
    // from one test to the next.
    static QtDriver driver;
    return driver;
}

} // namespace window_test
