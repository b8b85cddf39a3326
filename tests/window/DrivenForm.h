// The main window as WinMain makes it, shown and active, with the error box recorded and the
// backend's driver at hand: the fixture of the cases every backend shares, and of each backend's
// own.
#pragma once

#include "Driver.h"
#include "FormScope.h"

#include <string>
#include <vector>

namespace window_test {

class DrivenForm : public testing::Test {
protected:
    void SetUp() override {
        ui::Application->CreateForm(Form1);
        form = Form1;
        form->Show();
        ASSERT_TRUE(driver.WaitShown(*form));
    }

    std::vector<std::string> X() const { return Items(form->lbX); }
    std::vector<std::string> Y() const { return Items(form->lbY); }
    void ClickImage(ui::TPoint point) {
        driver.Press(*form->img, ui::mbLeft, point);
        driver.Release(*form->img, ui::mbLeft, point);
    }
    void ClickCentre(const ui::TControl& control) {
        const ui::TPoint centre{control.Width() / 2, control.Height() / 2};
        driver.Press(control, ui::mbLeft, centre);
        driver.Release(control, ui::mbLeft, centre);
    }
    bool IsBlack(int x, int y) const {
        const core::PixelBuffer pixels = form->img->Picture()->Bitmap()->Pixels();
        return pixels.Row(y)[x] == 0xFF000000u;
    }

    Driver& driver = TheDriver();
    ErrorBoxRecorder errors;
    ApplicationScope application;
    TForm1* form = nullptr;
};

} // namespace window_test
