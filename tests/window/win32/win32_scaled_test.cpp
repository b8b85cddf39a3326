// The window at 150 % (144 dots per inch; run on a screen of that scale, see CMakeLists.txt):
// places, sizes and the font scale by the screen's dots per inch, reckoned from the window's
// corner so that controls tile as in the layer; clicks land on the layer's pixels; the surface
// shows in whole device pixels, each one of the bitmap's.
#include "DrivenForm.h"
#include "Win32Driver.h"

namespace window_test {
namespace {

constexpr int kDpi = 144;

int ToDevice(int pixels) {
    return MulDiv(pixels, kDpi, 96);
}

class Scaled : public DrivenForm {
protected:
    void SetUp() override {
        DrivenForm::SetUp();
        ASSERT_EQ(ui::win32::DpiOf(WindowOf(*form)), kDpi);
    }

    // Where control is in the form's client area, in device pixels.
    RECT InForm(const ui::TControl& control) const {
        RECT place{};
        GetWindowRect(WindowOf(control), &place);
        MapWindowPoints(HWND_DESKTOP, WindowOf(*form), reinterpret_cast<POINT*>(&place), 2);
        return place;
    }

    // The same in the layer's pixels, from the control's bounds and its parents'.
    static ui::TRect LayerInForm(const ui::TControl& control) {
        ui::TRect place = control.BoundsRect();
        for (const ui::TControl* parent = control.Parent(); parent->Parent() != nullptr;
             parent = parent->Parent()) {
            place = ui::Rect(place.Left + parent->Left(), place.Top + parent->Top(),
                             place.Right + parent->Left(), place.Bottom + parent->Top());
        }
        return place;
    }
};

TEST_F(Scaled, PlacesScaleFromTheWindowsCornerAndTheLayerKeepsItsPixels) {
    const ui::TControl* controls[] = {
        form->Panel1,     form->ScrollBar1, form->pnlMain, form->Panel3, form->Panel4,
        form->lbX,        form->lbY,        form->Panel2,  form->Panel5, form->btnClear,
        form->btnConnect, form->Edit1,      form->img};
    for (const ui::TControl* control : controls) {
        const ui::TRect layer = LayerInForm(*control);
        const RECT expected{ToDevice(layer.Left), ToDevice(layer.Top), ToDevice(layer.Right),
                            ToDevice(layer.Bottom)};
        const RECT place = InForm(*control);
        EXPECT_TRUE(EqualRect(&place, &expected))
            << control->Name() << " at " << place.left << ", " << place.top << ", " << place.right
            << ", " << place.bottom;
    }
    EXPECT_EQ(form->img->BoundsRect(), ui::Rect(0, 31, 607, 555));
    EXPECT_EQ(form->btnConnect->BoundsRect(), ui::Rect(61, 5, 114, 27));
    EXPECT_EQ(form->ClientWidth(), 736);
    EXPECT_EQ(form->ClientHeight(), 596);
    RECT client{};
    GetClientRect(WindowOf(*form), &client);
    EXPECT_EQ(client.right, ToDevice(736));
    EXPECT_EQ(client.bottom, ToDevice(596));
}

TEST_F(Scaled, TheFontScales) {
    auto* font = reinterpret_cast<HFONT>(SendMessageW(WindowOf(*form->btnClear), WM_GETFONT, 0, 0));
    LOGFONTW description{};
    ASSERT_NE(GetObjectW(font, sizeof description, &description), 0);
    EXPECT_EQ(description.lfHeight, MulDiv(-11, kDpi, 96));
}

TEST_F(Scaled, ClicksLandOnTheLayersPixels) {
    ClickImage(ui::TPoint{100, 50});
    ClickImage(ui::TPoint{0, 0});
    ClickImage(ui::TPoint{606, 523});
    driver.Press(*form->img, ui::mbLeft, ui::TPoint{10, 10});
    driver.Release(*form->img, ui::mbLeft, ui::TPoint{-10, -3});
    EXPECT_EQ(X(), (std::vector<std::string>{"100", "0", "606", "-10"}));
    EXPECT_EQ(Y(), (std::vector<std::string>{"50", "0", "523", "-3"}));
}

TEST_F(Scaled, SurfaceShowsInWholeDevicePixelsEachOneOfTheBitmaps) {
    for (const ui::TPoint point :
         {ui::TPoint{403, 262}, ui::TPoint{403, 362}, ui::TPoint{203, 262}, ui::TPoint{10, 500}}) {
        ClickImage(point);
    }
    form->ScrollBar1->SetPosition(30);
    const PixelsSeen seen = driver.Grab(*form->img);
    const core::PixelBuffer surface = form->img->Picture()->Bitmap()->Pixels();
    // The surface fills the image, which is as large as it.
    ASSERT_EQ(seen.width, InForm(*form->img).right - InForm(*form->img).left);
    ASSERT_EQ(seen.height, InForm(*form->img).bottom - InForm(*form->img).top);
    // No blending: the figure is black on white, and so is every device pixel.
    int blended = 0;
    for (const std::uint32_t pixel : seen.pixels) {
        blended += pixel != 0xFF000000u && pixel != 0xFFFFFFFFu ? 1 : 0;
    }
    EXPECT_EQ(blended, 0);
    // The device pixel in the middle of each bitmap pixel's share of the image shows that pixel.
    int differing = 0;
    int black = 0;
    for (int y = 0; y < surface.height; ++y) {
        for (int x = 0; x < surface.width; ++x) {
            const std::uint32_t pixel = surface.Row(y)[x] | 0xFF000000u;
            black += pixel == 0xFF000000u ? 1 : 0;
            differing += seen.At((2 * x + 1) * seen.width / (2 * surface.width),
                                 (2 * y + 1) * seen.height / (2 * surface.height)) != pixel
                             ? 1
                             : 0;
        }
    }
    EXPECT_GT(black, 100);
    EXPECT_EQ(differing, 0);
}

} // namespace
} // namespace window_test
