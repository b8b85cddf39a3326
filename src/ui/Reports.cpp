/*
 * Passes events from the window system on to the controls, forms and application they concern. The
 * free functions in report are the entry points; those for controls and forms go through Reporter,
 * which calls the member inside report::Guarded. ImagePainted is the exception: it calls the frame
 * pacing directly.
 */
#include "Reports.h"

#include "Application.h"
#include "BasicControls.h"
#include "FramePacer.h"
#include "Image.h"
#include "Peers.h"

namespace ui::backend {

// What the reports reach inside the controls, which the program does not.
struct Reporter {
    static void Clicked(TButton& button) {
        report::Guarded([&] { button.RaiseClick(); });
    }
    static void PositionChanged(TScrollBar& bar) {
        // Guarded tells by its result whether the change went through; on false the bar's press is
        // stopped, so that it does not go on after a failed change.
        if (!report::Guarded([&] { bar.Changed(); })) {
            bar.peer_.StopPress();
        }
    }
    static void ImageReleased(TImage& image, TMouseButton button, TShiftState shift, int x, int y) {
        report::Guarded([&] { image.MouseUp(button, shift, x, y); });
    }
    static void Resized(TForm& form) {
        report::Guarded([&] { form.ClientResized(); });
    }
    static void CloseRequested(TForm& form) {
        report::Guarded([&] { form.CloseRequested(); });
    }
    static void WindowGone(TForm& form) {
        report::Guarded([&] { form.DestroyedByWindowSystem(); });
    }
};

namespace report {

void Clicked(TButton& button) {
    Reporter::Clicked(button);
}

void PositionChanged(TScrollBar& bar) {
    Reporter::PositionChanged(bar);
}

void ImageReleased(TImage& image, TMouseButton button, TShiftState shift, int x, int y) {
    Reporter::ImageReleased(image, button, shift, x, y);
}

void Resized(TForm& form) {
    Reporter::Resized(form);
}

void CloseRequested(TForm& form) {
    Reporter::CloseRequested(form);
}

void WindowGone(TForm& form) {
    Reporter::WindowGone(form);
}

void QuitRequested() {
    Guarded([] {
        // RunProgram sets Application to null once the application object is destroyed; with no
        // object to terminate, the event loop is told to quit directly.
        if (Application != nullptr) {
            Application->Terminate();
        } else {
            QuitEventLoop();
        }
    });
}

void InputComing() {
    Guarded([] { frames::BeforeInput(); });
}

void ImagePainted(TImage& image) {
    frames::Painted(image.PicturePeer());
}

} // namespace report
} // namespace ui::backend
