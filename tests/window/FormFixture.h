// The real main window, created as the program creates it, with the error box watched and the
// mouse driven through the window as the window system drives it.
#pragma once

#include "Application.h"
#include "FormScope.h"
#include "QtTesting.h"
#include "WinMain.h"
#include "uMain.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace window_test {

inline void ProcessEvents() {
    QCoreApplication::processEvents();
}

// Mouse input for control at point (in the control's pixels), sent to its window so that it
// takes the window system's path: the button that goes down first holds the mouse.
inline QPoint InWindow(const ui::TControl* control, QPoint point) {
    const QWidget* widget = ui::qt::WidgetOf(control);
    return widget->mapTo(widget->window(), point);
}

inline QWindow* WindowOf(const ui::TControl* control) {
    return ui::qt::WidgetOf(control)->window()->windowHandle();
}

inline void Press(const ui::TControl* control, Qt::MouseButton button, QPoint point,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mousePress(WindowOf(control), button, modifiers, InWindow(control, point));
}

inline void Release(const ui::TControl* control, Qt::MouseButton button, QPoint point,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseRelease(WindowOf(control), button, modifiers, InWindow(control, point));
}

inline void Click(const ui::TControl* control, QPoint point,
                  Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Press(control, button, point, modifiers);
    Release(control, button, point, modifiers);
}

inline void ClickCentre(const ui::TControl* control) {
    Click(control, ui::qt::WidgetOf(control)->rect().center());
}

// Where a part of the scroll bar (an arrow, the track on either side, the thumb) is, in the scroll
// bar's pixels.
inline QRect ScrollBarPart(const ui::TScrollBar* control, QStyle::SubControl part) {
    const auto& bar = *static_cast<const QScrollBar*>(ui::qt::WidgetOf(control));
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar.orientation();
    option.state |= QStyle::State_Horizontal;
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, part, &bar);
}

// What the window shows of a control, in device pixels: the control's part of its window.
inline QImage Shown(const ui::TControl* control) {
    ProcessEvents();
    QWidget* widget = ui::qt::WidgetOf(control);
    QWidget* window = widget->window();
    return window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()))
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The bounding box of the dark pixels (text in the window text colour) of shown inside area; an
// empty rectangle where there are none.
inline QRect InkIn(const QImage& shown, const QRect& area) {
    QRect ink;
    const QRect inside = area & shown.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = shown.pixel(x, y);
            if (std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) < 100) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

// Every caption of the layout shows inside its control, `margin` window pixels clear of its
// edges, in whatever face the form has: the buttons' and the edit box's texts, and the header's X
// and Y each over its own column.
inline void ExpectCaptionsInsideTheirControls(const TForm1& form, int margin) {
    const auto inside = [&](const ui::TControl* control, QRect area, const char* what) {
        const QImage shown = Shown(control);
        const double scale = shown.devicePixelRatio();
        const QRect device(
            static_cast<int>(area.left() * scale), static_cast<int>(area.top() * scale),
            static_cast<int>(area.width() * scale), static_cast<int>(area.height() * scale));
        const QRect ink = InkIn(shown, device);
        EXPECT_FALSE(ink.isEmpty()) << what << ": no text";
        const QRect within = device.adjusted(static_cast<int>(margin * scale), 0,
                                             -static_cast<int>(margin * scale), 0);
        EXPECT_TRUE(within.contains(ink))
            << what << ": the text at " << ink.left() << ".." << ink.right() << " (device "
            << "pixels) reaches into the margin of " << within.left() << ".." << within.right();
    };
    for (const ui::TControl* control : {static_cast<const ui::TControl*>(form.btnClear),
                                        static_cast<const ui::TControl*>(form.btnConnect),
                                        static_cast<const ui::TControl*>(form.Edit1)}) {
        inside(control, QRect(0, 2, control->Width(), control->Height() - 4),
               control->Name().c_str());
    }
    // The header: the X over lbX, the Y over lbY.
    const ui::TControl* header = form.Panel4;
    const int rows = header->Height() - 4;
    inside(header, QRect(form.lbX->Left(), 2, form.lbX->Width(), rows), "the header's X");
    inside(header, QRect(form.lbY->Left(), 2, form.lbY->Width(), rows), "the header's Y");
}

// The main window as WinMain makes it, shown, with the error box recorded.
class FormTest : public testing::Test {
protected:
    void SetUp() override {
        ui::Application->CreateForm(Form1);
        form = Form1;
        form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ui::qt::WidgetOf(form)));
    }

    // A copy of the surface's pixels as they are now.
    QImage Surface() const { return ui::qt::ImageOf(*form->img->Picture()->Bitmap()).copy(); }
    bool IsBlack(int x, int y) const { return Surface().pixel(x, y) == 0xFF000000u; }
    bool IsAllWhite() const {
        const QImage surface = Surface();
        QImage white(surface.size(), surface.format());
        white.fill(Qt::white);
        return surface == white;
    }
    int BlackPixels() const {
        const QImage surface = Surface();
        int count = 0;
        for (int y = 0; y < surface.height(); ++y) {
            for (int x = 0; x < surface.width(); ++x) {
                count += surface.pixel(x, y) == 0xFF000000u ? 1 : 0;
            }
        }
        return count;
    }
    void ClickImage(QPoint point) { Click(form->img, point); }

    ErrorBoxRecorder errors;
    ApplicationScope application;
    TForm1* form = nullptr;
};

} // namespace window_test
