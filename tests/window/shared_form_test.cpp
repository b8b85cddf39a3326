// The main window's behaviour that holds on every backend, driven through the backend's own
// input path (Driver.h): the layout as the window system shows it, the font, the tab order and
// the first focus, clicks and the capture rules, the keys of a button, the scroll bar, Connect's
// error, errors raised by handlers and inside the backend, a click that runs out of memory,
// resizing, and the surface's pixels on the screen.
#include "AllocationFailure.h"
#include "DrivenForm.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace window_test {
namespace {

using Strings = std::vector<std::string>;
using ui::TPoint;

// Points whose turned places the turning arithmetic gives exactly, with centre (303, 262):
// at 0 degrees A stays, B lands on (404, 359), C on (203, 261), D stays.
constexpr TPoint A{403, 262};
// Lies 100 right of and 100 below the centre. It is stored as clicked, (403, 362), but drawn at
// (404, 359), so the tests compare the columns with the first pair and the surface with the
// second.
constexpr TPoint B{403, 362};
constexpr TPoint C{203, 262};
constexpr TPoint D{303, 162};

class SharedForm : public DrivenForm {
protected:
    int BlackPixels() const {
        const core::PixelBuffer pixels = form->img->Picture()->Bitmap()->Pixels();
        int count = 0;
        for (int y = 0; y < pixels.height; ++y) {
            for (int x = 0; x < pixels.width; ++x) {
                count += pixels.Row(y)[x] == 0xFF000000u ? 1 : 0;
            }
        }
        return count;
    }

    // The image on the screen against the surface's own pixels, pixel for pixel.
    void ExpectScreenShowsTheSurface() {
        const PixelsSeen seen = driver.Grab(*form->img);
        const core::PixelBuffer surface = form->img->Picture()->Bitmap()->Pixels();
        // A grab smaller than the surface would make the loops below read outside it, so the test
        // stops here.
        ASSERT_GE(seen.width, surface.width);
        ASSERT_GE(seen.height, surface.height);
        // Counted and reported once; a check per pixel could print up to 607 × 524 = 318,068
        // failures.
        int differing = 0;
        for (int y = 0; y < surface.height; ++y) {
            for (int x = 0; x < surface.width; ++x) {
                // The surface's top byte is set to full before comparing, so only the colour
                // counts and not what the surface holds as alpha.
                differing += seen.At(x, y) != (surface.Row(y)[x] | 0xFF000000u) ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0);
    }
};

// The bounding box of the dark pixels (text in the window text colour) of seen inside area; an
// empty rectangle where there are none.
ui::TRect InkBounds(const PixelsSeen& seen, const ui::TRect& area) {
    ui::TRect ink(area.Right, area.Bottom, area.Left, area.Top);
    for (int y = std::max(area.Top, 0); y < std::min(area.Bottom, seen.height); ++y) {
        for (int x = std::max(area.Left, 0); x < std::min(area.Right, seen.width); ++x) {
            const std::uint32_t pixel = seen.At(x, y);
            const unsigned brightest =
                std::max({pixel >> 16 & 0xFFu, pixel >> 8 & 0xFFu, pixel & 0xFFu});
            if (brightest < 100) {
                ink.Left = std::min(ink.Left, x);
                ink.Top = std::min(ink.Top, y);
                ink.Right = std::max(ink.Right, x + 1);
                ink.Bottom = std::max(ink.Bottom, y + 1);
            }
        }
    }
    return ink.Left < ink.Right ? ink : ui::TRect();
}

// ---- Layout ----

struct Placement {
    // Name of the component, looked up with FindComponent; it also serves as the test's name, so
    // each one has to be unique among the cases.
    const char* name;
    const char* parent;
    // Measured from the parent's top left corner, not the window's.
    int left, top, width, height;
};

// GoogleTest finds this by argument-dependent lookup and shows the name in its messages; without
// it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const Placement& placement, std::ostream* out) {
    *out << placement.name;
}

// One test per placement, each with a form of its own from the fixture, so a control that is out
// of place fails under its own name.
class NativePlacement : public SharedForm, public testing::WithParamInterface<Placement> {};

// Checks a control twice: what the form believes (BoundsRect, Parent) and what the window system
// reports through the driver. Either could be right alone, for instance if a move were recorded
// but not passed on.
TEST_P(NativePlacement, IsTheLayoutsInTheWindowSystem) {
    const Placement& expected = GetParam();
    // The cast gives null both for an unknown name and for a component that is no control, so the
    // assertion below it has to come before any use.
    const auto* control = dynamic_cast<const ui::TControl*>(form->FindComponent(expected.name));
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->Parent(), nullptr);
    EXPECT_EQ(control->Parent()->Name(), expected.parent);
    // TRect takes edges, not sizes: ScrollBar1 at 15, 12 with 705 by 19 becomes (15, 12, 720, 31).
    const ui::TRect bounds(expected.left, expected.top, expected.left + expected.width,
                           expected.top + expected.height);
    EXPECT_EQ(control->BoundsRect(), bounds);
    EXPECT_EQ(driver.NativeBounds(*control), bounds);
    EXPECT_EQ(driver.NativeParent(*control), control->Parent());
    EXPECT_TRUE(driver.NativeVisible(*control));
}

// The figures have to add up. Panel1 starts at 555 and is 41 high, giving the client height of
// 596; Panel3's 129 and Panel2's 607 give the width of 736; the image's 31 and 524 give pnlMain's
// 555. The two lists end at 128, one pixel short of Panel3's right edge.
INSTANTIATE_TEST_SUITE_P(MainWindow, NativePlacement,
                         testing::Values(Placement{"Panel1", "Form1", 0, 555, 736, 41},
                                         Placement{"ScrollBar1", "Panel1", 15, 12, 705, 19},
                                         Placement{"pnlMain", "Form1", 0, 0, 736, 555},
                                         Placement{"Panel3", "pnlMain", 0, 0, 129, 555},
                                         Placement{"Panel4", "Panel3", 0, 0, 129, 30},
                                         Placement{"lbY", "Panel3", 64, 30, 64, 525},
                                         Placement{"lbX", "Panel3", 0, 30, 64, 525},
                                         Placement{"Panel2", "pnlMain", 129, 0, 607, 555},
                                         Placement{"Panel5", "Panel2", 0, 0, 607, 31},
                                         Placement{"btnClear", "Panel5", 5, 5, 53, 22},
                                         Placement{"btnConnect", "Panel5", 61, 5, 53, 22},
                                         Placement{"Edit1", "Panel5", 216, 8, 121, 21},
                                         Placement{"img", "Panel2", 0, 31, 607, 524}),
                         [](const testing::TestParamInfo<Placement>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, which
                             // the component names meet.
                             return std::string(info.param.name);
                         });

// The outer size is 8 wider and 27 higher than the client area, which is what the window's frame
// and title bar take up. The layout inside depends on the client size alone.
TEST_F(SharedForm, WindowShowsItsCaptionAndClientSize) {
    EXPECT_EQ(form->Caption(), "Form1");
    EXPECT_EQ(driver.NativeText(*form), "Form1");
    EXPECT_EQ(form->Left(), 245);
    EXPECT_EQ(form->Top(), 272);
    EXPECT_EQ(form->Width(), 744);
    EXPECT_EQ(form->Height(), 623);
    const ui::TRect client = driver.NativeClient(*form);
    EXPECT_EQ(client.Width(), 736);
    EXPECT_EQ(client.Height(), 596);
}

// Edit1 still shows its own name because the angle is written into it only when the scroll bar
// changes, and nothing has moved it yet.
TEST_F(SharedForm, ControlsShowTheirTexts) {
    EXPECT_EQ(driver.NativeText(*form->btnClear), "Clear");
    EXPECT_EQ(driver.NativeText(*form->btnConnect), "Connect");
    EXPECT_EQ(driver.NativeText(*form->Edit1), "Edit1");
    EXPECT_EQ(form->Edit1->Text(), "Edit1");
}

TEST_F(SharedForm, EveryControlWithTextHasTheFormsFont) {
    const ui::TControl* controls[] = {form->btnClear, form->btnConnect, form->Edit1, form->lbX,
                                      form->lbY,      form->Panel4,     form->Panel1};
    for (const ui::TControl* control : controls) {
        const FontSeen font = driver.Font(*control);
        EXPECT_EQ(font.face, "MS Sans Serif") << control->Name();
        EXPECT_EQ(font.pixelHeight, 11) << control->Name();
    }
}

// The captions in the layout's face, "MS Sans Serif" at its 13-pixel strike, take the room they
// take on the design's platform: "Connect" fills 40 of its button's 53 pixels, and the header's
// X and Y, twenty blanks apart, stand over the middles of their columns.
TEST_F(SharedForm, CaptionsTakeTheRoomOfTheLayoutsFace) {
    const struct {
        const ui::TControl* control;
        const char* text;
        int leastWidth;
        int mostWidth;
    } captions[] = {
        {form->btnConnect, "Connect", 38, 40},
        {form->btnClear, "Clear", 22, 24},
    };
    for (const auto& c : captions) {
        SCOPED_TRACE(c.text);
        const PixelsSeen seen = driver.Grab(*c.control);
        // Inside the button's frame.
        const ui::TRect ink = InkBounds(seen, ui::TRect(3, 3, seen.width - 3, seen.height - 3));
        ASSERT_GT(ink.Width(), 0);
        EXPECT_GE(ink.Width(), c.leastWidth);
        EXPECT_LE(ink.Width(), c.mostWidth);
        EXPECT_NEAR((ink.Left + ink.Right) / 2.0, seen.width / 2.0, 1.5);
        // 8 points: capitals 8 pixels high, "p" 2 below them.
        EXPECT_GE(ink.Height(), 8);
        EXPECT_LE(ink.Height(), 11);
    }

    const PixelsSeen header = driver.Grab(*form->Panel4);
    const ui::TRect inside(2, 2, header.width - 2, header.height - 2);
    const ui::TRect x = InkBounds(header, ui::TRect(inside.Left, inside.Top, 64, inside.Bottom));
    const ui::TRect y = InkBounds(header, ui::TRect(64, inside.Top, inside.Right, inside.Bottom));
    ASSERT_GT(x.Width(), 0);
    ASSERT_GT(y.Width(), 0);
    const ui::TRect columnX = form->lbX->BoundsRect();
    const ui::TRect columnY = form->lbY->BoundsRect();
    EXPECT_NEAR((x.Left + x.Right) / 2.0, (columnX.Left + columnX.Right) / 2.0, 2.0);
    EXPECT_NEAR((y.Left + y.Right) / 2.0, (columnY.Left + columnY.Right) / 2.0, 2.0);
    EXPECT_EQ(x.Width(), y.Width());
}

// Tab follows the form's tab order rather than the places on the screen: lbY comes before lbX
// although it stands to the right of it.
TEST_F(SharedForm, ScrollBarStartsFocusedAndTabWalksTheTabOrderBothWays) {
    std::vector<std::string> sequence;
    for (const ui::TWinControl* control : form->TabSequence()) {
        sequence.push_back(control->Name());
    }
    ASSERT_EQ(sequence, (Strings{"ScrollBar1", "lbY", "lbX", "btnClear", "btnConnect", "Edit1"}));
    EXPECT_TRUE(form->ScrollBar1->Focused());

    // Joins the names of all controls that claim the focus. None gives an empty string and two
    // give a run-together name, so both faults fail the comparison with a single expected name.
    const auto focused = [&] {
        std::string name;
        for (const ui::TWinControl* control : form->TabSequence()) {
            if (control->Focused()) {
                name += control->Name();
            }
        }
        return name;
    };
    // As many steps as there are controls, so the walk has to wrap round and end where it began,
    // on ScrollBar1.
    Strings forward;
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        driver.Type(Key::Tab);
        forward.push_back(focused());
    }
    // The sequence turned by one place: lbY first, since the focus starts on ScrollBar1, and
    // ScrollBar1 last.
    Strings expected(sequence.begin() + 1, sequence.end());
    expected.push_back(sequence.front());
    EXPECT_EQ(forward, expected);

    // Relies on the forward walk having come back to ScrollBar1; the first step back then wraps to
    // Edit1.
    Strings backward;
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        driver.Type(Key::ShiftTab);
        backward.push_back(focused());
    }
    // Plain reversal is enough here: Edit1 comes first and ScrollBar1, reached again by the sixth
    // step, comes last.
    expected.assign(sequence.rbegin(), sequence.rend());
    EXPECT_EQ(backward, expected);
}

// ---- Clicks ----

struct Release {
    const char* name;
    ui::TMouseButton button;
    // A set of bits joined with |; 0 means that no modifier key is held.
    ui::TShiftState shift;
    // In the image's own pixels, the same ones the columns are expected to hold.
    TPoint point;
};

void PrintTo(const Release& release, std::ostream* out) {
    *out << release.name;
}

class ImageRelease : public SharedForm, public testing::WithParamInterface<Release> {};

// The whole column is compared, not just its last item, so a point stored on the press as well as
// on the release would show up as an extra entry. The repeat at the same place shows that equal
// points are kept, not merged.
TEST_P(ImageRelease, AddsOnePointWhateverTheButtonAndKeys) {
    const Release& click = GetParam();
    driver.Press(*form->img, click.button, click.point, click.shift);
    driver.Release(*form->img, click.button, click.point, click.shift);
    EXPECT_EQ(X(), Strings{std::to_string(click.point.x)});
    EXPECT_EQ(Y(), Strings{std::to_string(click.point.y)});
    // The same again adds a second one.
    driver.Press(*form->img, click.button, click.point, click.shift);
    driver.Release(*form->img, click.button, click.point, click.shift);
    EXPECT_EQ(X().size(), 2u);
}

// The two corner cases bound the image: it is 607 by 524, so its last pixel is (606, 523).
INSTANTIATE_TEST_SUITE_P(
    MainWindow, ImageRelease,
    testing::Values(Release{"Left", ui::mbLeft, 0, {10, 20}},
                    Release{"Right", ui::mbRight, 0, {20, 20}},
                    Release{"Middle", ui::mbMiddle, 0, {30, 25}},
                    Release{"LeftShiftCtrl", ui::mbLeft, ui::ssShift | ui::ssCtrl, {40, 20}},
                    Release{"RightAlt", ui::mbRight, ui::ssAlt, {50, 20}},
                    Release{"TopLeftPixel", ui::mbLeft, 0, {0, 0}},
                    Release{"BottomRightPixel", ui::mbLeft, 0, {606, 523}}),
    [](const testing::TestParamInfo<Release>& info) { return std::string(info.param.name); });

TEST_F(SharedForm, FirstClickStoresThePointAndTheSecondDrawsTheSegment) {
    ClickImage(A);
    EXPECT_EQ(X(), Strings{"403"});
    EXPECT_EQ(Y(), Strings{"262"});
    EXPECT_EQ(BlackPixels(), 0);
    ClickImage(B);
    EXPECT_EQ(X(), (Strings{"403", "403"}));
    EXPECT_EQ(Y(), (Strings{"262", "362"}));
    EXPECT_TRUE(IsBlack(403, 262));
    EXPECT_TRUE(IsBlack(404, 358));
    EXPECT_FALSE(IsBlack(404, 359));
    // From (403, 262) toward (404, 359): 97 pixels, the end one left out.
    EXPECT_EQ(BlackPixels(), 97);
}

// The second press of a double click must count like the first, so the pair gives two equal points
// and not one.
TEST_F(SharedForm, DoubleClickAddsTwoPoints) {
    driver.DoubleClick(*form->img, TPoint{50, 60});
    EXPECT_EQ(X(), (Strings{"50", "50"}));
    EXPECT_EQ(Y(), (Strings{"60", "60"}));
}

// A press on one control and the release of the same button over another (or the same): which
// point, if any, the image stores.
struct PressAndRelease {
    const char* name;
    const char* pressedOn;
    // In the pixels of the control named in pressedOn; releaseAt is likewise in those of
    // releasedOver. The driver has to be given each with its own control.
    TPoint pressAt;
    ui::TMouseButton button;
    const char* releasedOver;
    TPoint releaseAt;
    bool stored;
    TPoint point; // in the image's pixels, when stored
};

void PrintTo(const PressAndRelease& c, std::ostream* out) {
    *out << c.name;
}

class CaptureRule : public SharedForm, public testing::WithParamInterface<PressAndRelease> {};

// The cases together spell out the rule. A left press holds the mouse for the control it fell on,
// so the release goes there wherever the pointer is. A right or middle press holds nothing, and
// the release goes to the control under the pointer, even when the press was on another one.
TEST_P(CaptureRule, DecidesWhetherTheImageGetsTheRelease) {
    const PressAndRelease& c = GetParam();
    const auto* pressed = dynamic_cast<const ui::TControl*>(form->FindComponent(c.pressedOn));
    const auto* released = dynamic_cast<const ui::TControl*>(form->FindComponent(c.releasedOver));
    ASSERT_NE(pressed, nullptr);
    ASSERT_NE(released, nullptr);
    driver.Press(*pressed, c.button, c.pressAt);
    driver.Release(*released, c.button, c.releaseAt);
    if (c.stored) {
        EXPECT_EQ(X(), Strings{std::to_string(c.point.x)});
        EXPECT_EQ(Y(), Strings{std::to_string(c.point.y)});
    } else {
        // Both columns are checked because a point is a pair; half of one would shift all that
        // follow.
        EXPECT_TRUE(X().empty());
        EXPECT_TRUE(Y().empty());
    }
    // Nothing holds the mouse afterwards: the next click on the image is the image's.
    ClickImage(TPoint{1, 2});
    // Had the earlier press kept the mouse for another control, this click would not have reached
    // the image and its column would lack the 1.
    EXPECT_EQ(X().back(), "1");
}

INSTANTIATE_TEST_SUITE_P(
    MainWindow, CaptureRule,
    testing::Values(
        // Held from the left press on the image: released over the column header, left of and
        // above the image, and over the scroll bar, below it.
        PressAndRelease{"LeftFromImageAboveLeft",
                        "img",
                        {10, 10},
                        ui::mbLeft,
                        "Panel4",
                        {20, 5},
                        true,
                        {-109, -26}},
        PressAndRelease{"LeftFromImageBelow",
                        "img",
                        {10, 10},
                        ui::mbLeft,
                        "ScrollBar1",
                        {600, 5},
                        true,
                        {486, 541}},
        PressAndRelease{
            "LeftFromButton", "btnClear", {5, 5}, ui::mbLeft, "img", {100, 100}, false, {}},
        PressAndRelease{
            "LeftFromPanel", "Panel5", {400, 10}, ui::mbLeft, "img", {100, 100}, false, {}},
        PressAndRelease{"RightFromButton",
                        "btnConnect",
                        {5, 5},
                        ui::mbRight,
                        "img",
                        {120, 130},
                        true,
                        {120, 130}},
        PressAndRelease{"MiddleFromPanel",
                        "Panel5",
                        {400, 10},
                        ui::mbMiddle,
                        "img",
                        {121, 131},
                        true,
                        {121, 131}},
        // A right press on a control with a context menu takes nothing from the release: the
        // menu, if any, opens at a release over its control.
        PressAndRelease{
            "RightFromEdit", "Edit1", {10, 10}, ui::mbRight, "img", {130, 140}, true, {130, 140}},
        PressAndRelease{"RightFromScrollBar",
                        "ScrollBar1",
                        {300, 9},
                        ui::mbRight,
                        "img",
                        {140, 150},
                        true,
                        {140, 150}},
        PressAndRelease{
            "RightFromImageOutside", "img", {10, 10}, ui::mbRight, "Panel5", {400, 10}, false, {}},
        PressAndRelease{
            "MiddleFromImageOutside", "img", {10, 10}, ui::mbMiddle, "lbX", {10, 10}, false, {}}),
    [](const testing::TestParamInfo<PressAndRelease>& info) {
        return std::string(info.param.name);
    });

// ---- Clear and Connect ----

TEST_F(SharedForm, ClearEmptiesBothColumnsAndLeavesTheAngle) {
    ClickImage(A);
    ClickImage(B);
    form->ScrollBar1->SetPosition(30);
    ClickCentre(*form->btnClear);
    EXPECT_TRUE(X().empty());
    EXPECT_TRUE(Y().empty());
    EXPECT_FALSE(IsBlack(403, 262));
    EXPECT_EQ(form->ScrollBar1->Position(), 30);
    EXPECT_EQ(form->Edit1->Text(), "30");
    // The next click starts a new figure, and draws nothing.
    ClickImage(C);
    EXPECT_EQ(X(), Strings{"203"});
    EXPECT_EQ(BlackPixels(), 0);
}

// Three points become four: the first pair, (403, 262), is repeated at the end, which closes the
// figure. The points before it keep their order.
TEST_F(SharedForm, ConnectAppendsTheFirstPoint) {
    ClickImage(A);
    ClickImage(D);
    ClickImage(C);
    ClickCentre(*form->btnConnect);
    EXPECT_EQ(X(), (Strings{"403", "303", "203", "403"}));
    EXPECT_EQ(Y(), (Strings{"262", "162", "262", "262"}));
    EXPECT_TRUE(errors.boxes.empty());
}

TEST_F(SharedForm, ConnectTwiceAppendsTheFirstPointTwice) {
    ClickImage(A);
    ClickImage(D);
    ClickCentre(*form->btnConnect);
    ClickCentre(*form->btnConnect);
    EXPECT_EQ(X(), (Strings{"403", "303", "403", "403"}));
    EXPECT_EQ(Y(), (Strings{"262", "162", "262", "262"}));
}

// Space, Return and the keypad's Enter each press the button that has the focus once.
TEST_F(SharedForm, SpaceReturnAndEnterPressTheFocusedButton) {
    ClickImage(A);
    ClickImage(D);
    std::size_t count = X().size();
    for (const Key key : {Key::Space, Key::Return, Key::Enter}) {
        // Set anew for each key, so that a key which moved the focus away could not spoil the next
        // round.
        form->btnConnect->SetFocus();
        // Lets the focus change take effect before the key is sent; the key goes to whatever has
        // the focus by then.
        driver.ProcessEvents();
        ASSERT_TRUE(form->btnConnect->Focused());
        driver.Type(key);
        ++count;
        EXPECT_EQ(X().size(), count) << static_cast<int>(key);
        // The first point never changes, so every press appends another 403: 403, 303, then 403,
        // 403, 403.
        EXPECT_EQ(X().back(), "403");
    }
    EXPECT_TRUE(errors.boxes.empty());
}

// A key held down presses the focused button once: its repeats press nothing, and a repeat
// alone presses nothing either. With Shift, Ctrl or Alt held, Return is not the button's.
struct ButtonKey {
    enum class Stroke { Typed, Held, RepeatOnly };
    const char* name;
    Key key;
    Stroke stroke;
    ui::TShiftState shift;
    std::size_t presses;
};

void PrintTo(const ButtonKey& key, std::ostream* out) {
    *out << key.name;
}

class FocusedButton : public SharedForm, public testing::WithParamInterface<ButtonKey> {};

TEST_P(FocusedButton, TakesAHeldKeyOnceAndReturnOnlyWithoutModifiers) {
    const ButtonKey& c = GetParam();
    ClickImage(A);
    ClickImage(D);
    form->btnConnect->SetFocus();
    driver.ProcessEvents();
    ASSERT_TRUE(form->btnConnect->Focused());
    const std::size_t before = X().size();
    switch (c.stroke) {
    case ButtonKey::Stroke::Typed:
        driver.Type(c.key, c.shift);
        break;
    case ButtonKey::Stroke::Held:
        driver.QueueKey(c.key, KeyStroke::Press);
        for (int i = 0; i < 4; ++i) {
            driver.QueueKey(c.key, KeyStroke::Repeat);
        }
        driver.QueueKey(c.key, KeyStroke::Release);
        break;
    case ButtonKey::Stroke::RepeatOnly:
        driver.QueueKey(c.key, KeyStroke::Repeat);
        driver.QueueKey(c.key, KeyStroke::Release);
        break;
    }
    for (int turn = 0; turn < 4; ++turn) {
        driver.ProcessEvents();
    }
    EXPECT_FALSE(driver.InputWaiting());
    EXPECT_EQ(X().size(), before + c.presses);
    EXPECT_TRUE(form->btnConnect->Focused());
    EXPECT_TRUE(errors.boxes.empty());
    // The button still takes the key as ever.
    driver.Type(Key::Space);
    EXPECT_EQ(X().size(), before + c.presses + 1);
}

INSTANTIATE_TEST_SUITE_P(
    MainWindow, FocusedButton,
    testing::Values(ButtonKey{"SpaceHeld", Key::Space, ButtonKey::Stroke::Held, 0, 1},
                    ButtonKey{"ReturnHeld", Key::Return, ButtonKey::Stroke::Held, 0, 1},
                    ButtonKey{"EnterHeld", Key::Enter, ButtonKey::Stroke::Held, 0, 1},
                    ButtonKey{"ReturnRepeating", Key::Return, ButtonKey::Stroke::RepeatOnly, 0, 0},
                    ButtonKey{"CtrlReturn", Key::Return, ButtonKey::Stroke::Typed, ui::ssCtrl, 0},
                    ButtonKey{"ShiftReturn", Key::Return, ButtonKey::Stroke::Typed, ui::ssShift, 0},
                    ButtonKey{"AltReturn", Key::Return, ButtonKey::Stroke::Typed, ui::ssAlt, 0},
                    ButtonKey{"CtrlEnter", Key::Enter, ButtonKey::Stroke::Typed, ui::ssCtrl, 0}),
    [](const testing::TestParamInfo<ButtonKey>& info) { return std::string(info.param.name); });

TEST_F(SharedForm, ConnectWithNoPointsShowsOneBoxOnceTheHandlerHasReturned) {
    bool handlerRunning = false;
    const ui::TNotifyEvent connect = form->btnConnect->OnClick;
    // Wraps the form's own handler instead of replacing it, so the real error still leaves through
    // this function.
    form->btnConnect->OnClick = [&](ui::TObject* sender) {
        // Marked off however the handler ends.
        struct Running {
            // The handler ends here by an exception, so a plain assignment after the call would be
            // skipped. The destructor also runs while the stack unwinds, which makes the flag
            // false before the box can open.
            bool& flag;
            explicit Running(bool& f) : flag(f) { flag = true; }
            ~Running() { flag = false; }
        } running(handlerRunning);
        connect(sender);
    };
    std::vector<bool> openedInsideTheHandler;
    // Called as a box is shown; notes whether the handler was still running at that moment.
    errors.shown = [&] { openedInsideTheHandler.push_back(handlerRunning); };

    ClickCentre(*form->btnConnect);
    ASSERT_EQ(errors.boxes.size(), 1u);
    EXPECT_EQ(errors.boxes[0].text, "List index out of bounds (0)");
    EXPECT_EQ(errors.boxes[0].caption, ui::Application->Title());
    // One entry and that one false: a single box, opened after the handler was left.
    EXPECT_EQ(openedInsideTheHandler, std::vector<bool>{false});
    EXPECT_TRUE(X().empty());
    EXPECT_TRUE(Y().empty());

    // The program goes on.
    ClickImage(A);
    ClickCentre(*form->btnConnect);
    // With one point, Connect repeats that same point, so the column holds 403 twice and no
    // further box appears.
    EXPECT_EQ(X(), (Strings{"403", "403"}));
    EXPECT_EQ(errors.boxes.size(), 1u);
}

// Errors raised while a box is open, as a timer's handler could raise them, each have their own
// box, after the open one has closed.
TEST_F(SharedForm, EachErrorHasItsOwnBoxAndNoBoxOpensInsideAnother) {
    int depth = 0;
    int deepest = 0;
    errors.shown = [&] {
        ++depth;
        deepest = std::max(deepest, depth);
        if (errors.boxes.size() == 1) {
            form->btnConnect->Click();
        }
        // What the box's own event loop runs while it is open.
        driver.ProcessEvents();
        --depth;
    };
    form->btnClear->OnClick = [](ui::TObject*) { throw ui::Exception("One"); };
    form->btnConnect->OnClick = [](ui::TObject*) { throw ui::Exception("Two"); };
    form->btnClear->Click();
    form->btnClear->Click();
    driver.ProcessEvents();
    Strings texts;
    for (const ErrorBox& box : errors.boxes) {
        texts.push_back(box.text);
    }
    EXPECT_EQ(texts, (Strings{"One.", "One.", "Two."}));
    EXPECT_EQ(deepest, 1);
}

// A point is added in two steps, X and then Y. The test makes the second step fail and expects the
// first to be undone, because the columns are read as pairs and must stay equally long.
TEST_F(SharedForm, AClickThatRunsOutOfMemoryAddsToNeitherColumn) {
    ClickImage(A);
    // Memory runs out as the Y column takes its text, just after the X column has taken its own.
    ui::TStrings& xs = *form->lbX->Items();
    // A copy of the handler, needed both to call it from the replacement and to put it back
    // afterwards.
    const std::function<void()> tell = xs.OnChange;
    bool armed = false;
    xs.OnChange = [&] {
        tell();
        // std::exchange returns the old value, so only the first change arms the failure. Any
        // later change to the column, such as taking the new item out again, passes through
        // without arming it a second time.
        if (!std::exchange(armed, true)) {
            test_support::FailAllocationAfter(0);
        }
    };
    ClickImage(B);
    // Stopped before anything else runs, since the checks and the error box need memory
    // themselves.
    test_support::StopFailingAllocations();
    // The replacement refers to this test's local variables, so it is taken off again before the
    // form is used further.
    xs.OnChange = tell;
    driver.ProcessEvents();
    // Makes sure the failure really struck; otherwise the checks that follow would not be about
    // running out of memory.
    EXPECT_TRUE(test_support::AllocationFailed());
    EXPECT_EQ(X(), Strings{"403"});
    EXPECT_EQ(Y(), Strings{"262"});
    ASSERT_EQ(errors.boxes.size(), 1u);
    EXPECT_EQ(errors.boxes[0].text, "Out of memory.");
    // Nothing of the lost point is left to join the next one.
    ClickImage(C);
    // The columns still pair up: (403, 262) and (203, 262), with nothing of B between them.
    EXPECT_EQ(X(), (Strings{"403", "203"}));
    EXPECT_EQ(Y(), (Strings{"262", "262"}));
}

// ---- Errors raised by handlers and inside the backend ----

struct Thrown {
    const char* name;
    void (*raise)();
    const char* boxText;
};

void PrintTo(const Thrown& thrown, std::ostream* out) {
    *out << thrown.name;
}

const Thrown kThrown[] = {
    {"Int", [] { throw 42; }, ""},
    {"StdError", [] { throw std::runtime_error("not shown"); }, ""},
    {"Exception", [] { throw ui::Exception("Broken"); }, "Broken."},
    {"ConvertError", [] { throw ui::EConvertError("Not a number: 'x'"); }, "Not a number: 'x'"},
    // What an allocation that fails throws.
    {"OutOfMemory", [] { throw std::bad_alloc(); }, "Out of memory."},
};

std::string ThrownName(const testing::TestParamInfo<Thrown>& info) {
    return info.param.name;
}

class SharedHandlerError : public SharedForm, public testing::WithParamInterface<Thrown> {};

TEST_P(SharedHandlerError, ShowsOneBoxKeepsWhatWasDoneAndGoesOn) {
    const ui::TNotifyEvent clear = form->btnClear->OnClick;
    auto raise = GetParam().raise;
    form->btnClear->OnClick = [this, raise](ui::TObject*) {
        form->lbX->Items()->Add("7");
        raise();
        form->lbY->Items()->Add("never");
    };
    ClickCentre(*form->btnClear);
    ASSERT_EQ(errors.boxes.size(), 1u);
    EXPECT_EQ(errors.boxes[0].text, GetParam().boxText);
    EXPECT_EQ(errors.boxes[0].caption, ui::Application->Title());
    EXPECT_EQ(X(), Strings{"7"});
    EXPECT_TRUE(Y().empty());

    form->btnClear->OnClick = clear;
    ClickCentre(*form->btnClear);
    EXPECT_TRUE(X().empty());
    EXPECT_EQ(errors.boxes.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(MainWindow, SharedHandlerError, testing::ValuesIn(kThrown), ThrownName);

TEST_F(SharedForm, EveryKindOfEventRunsInsideTheGuard) {
    const auto fail = [](ui::TObject*) { throw 1; };
    form->btnClear->OnClick = fail;
    form->ScrollBar1->OnChange = fail;
    form->OnCreate = fail;
    form->img->OnMouseUp = [](ui::TObject*, ui::TMouseButton, ui::TShiftState, int, int) {
        throw 2;
    };
    ClickCentre(*form->btnClear);
    form->ScrollBar1->SetPosition(5);
    form->DoCreate();
    ClickImage(TPoint{1, 1});
    driver.Press(*form->img, ui::mbRight, TPoint{1, 1});
    driver.Release(*form->img, ui::mbRight, TPoint{1, 1});
    // The button took the focus with the click.
    form->ScrollBar1->SetFocus();
    driver.ProcessEvents();
    driver.Type(Key::Right);
    driver.ProcessEvents();
    EXPECT_EQ(errors.boxes.size(), 6u);
    for (const ErrorBox& box : errors.boxes) {
        EXPECT_EQ(box.text, "");
    }
}

// What the backend's own handling of an event throws, outside every handler of the program
// (memory running out as it converts a text or grows a buffer), ends that handling: the box
// shows it, once, and the window goes on taking input and showing its picture.
class FailureInTheBackend : public SharedForm, public testing::WithParamInterface<Thrown> {
protected:
    void TearDown() override { driver.RaiseInBackend(nullptr); }
};

TEST_P(FailureInTheBackend, ShowsOneBoxAndTheWindowGoesOnTakingInput) {
    ClickImage(A);
    ClickImage(B);
    bool raised = false;
    auto raise = GetParam().raise;
    driver.RaiseInBackend([&raised, raise] {
        raised = true;
        raise();
    });
    // The figure turns with no input: its picture waits to show as the next input comes.
    form->ScrollBar1->SetPosition(30);
    ClickImage(C);
    driver.ProcessEvents();
    EXPECT_TRUE(raised);
    ASSERT_EQ(errors.boxes.size(), 1u);
    EXPECT_EQ(errors.boxes[0].text, GetParam().boxText);
    EXPECT_EQ(errors.boxes[0].caption, ui::Application->Title());

    // The mouse and the keys are taken as before, and the screen shows the picture.
    const std::size_t points = X().size();
    ClickImage(D);
    EXPECT_EQ(X().size(), points + 1);
    EXPECT_EQ(X().back(), "303");
    ASSERT_TRUE(form->ScrollBar1->Focused());
    driver.Type(Key::Right);
    EXPECT_EQ(form->ScrollBar1->Position(), 31);
    EXPECT_EQ(form->Edit1->Text(), "31");
    ExpectScreenShowsTheSurface();
    EXPECT_EQ(errors.boxes.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(MainWindow, FailureInTheBackend, testing::ValuesIn(kThrown), ThrownName);

// ---- The scroll bar ----

// ---- The list box ----

// The window system's list learns of fewer items at once and of more once per turn of the event
// loop: a step changes the items, lets the loop turn or not, and the rows the list then knows of
// follow.
TEST_F(SharedForm, ListBoxTellsFewerItemsAtOnceAndMoreOncePerTurn) {
    enum class Change { None, Add, DeleteLast, Clear };
    const struct {
        const char* what;
        Change change;
        int times;
        bool turn;
        int rows;
    } steps[] = {
        {"1000 added", Change::Add, 1000, false, 0},
        {"the turn after them", Change::None, 0, true, 1000},
        {"5 more", Change::Add, 5, false, 1000},
        {"one gone of those still to come", Change::DeleteLast, 1, false, 1000},
        {"the turn after the 5", Change::None, 0, true, 1004},
        {"one gone of those shown", Change::DeleteLast, 1, false, 1003},
        {"cleared", Change::Clear, 1, false, 0},
        {"3 added after the clear", Change::Add, 3, false, 0},
        {"the turn after the 3", Change::None, 0, true, 3},
        {"2 added", Change::Add, 2, false, 3},
        {"the clear", Change::Clear, 1, false, 0},
        {"the turn after the clear", Change::None, 0, true, 0},
        {"one added", Change::Add, 1, true, 1},
        {"the one gone", Change::DeleteLast, 1, false, 0},
        {"another in its place", Change::Add, 1, false, 0},
        {"the turn after it", Change::None, 0, true, 1},
    };
    ui::TListBox& list = *form->lbX;
    ASSERT_EQ(driver.NativeRowCount(list), 0);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        for (int i = 0; i < step.times; ++i) {
            switch (step.change) {
            case Change::Add:
                list.Items()->Add(std::to_string(list.Items()->Count()));
                break;
            case Change::DeleteLast:
                list.Items()->Delete(list.Items()->Count() - 1);
                break;
            case Change::Clear:
                list.Clear();
                break;
            case Change::None:
                break;
            }
        }
        if (step.turn) {
            driver.ProcessEvents();
        }
        EXPECT_EQ(driver.NativeRowCount(list), step.rows);
    }
}

// A list box that goes while the count of its new items waits for the next turn leaves nothing
// behind that the turn would run on; the lists that stay learn of theirs as before.
TEST_F(SharedForm, ListBoxGoneBeforeItsTurnLeavesTheOthersToTheirs) {
    for (int round = 0; round < 3; ++round) {
        auto gone = std::make_unique<ui::TListBox>(nullptr);
        gone->SetParent(form->Panel3);
        for (int i = 0; i < 100; ++i) {
            gone->Items()->Add(std::to_string(i));
        }
        form->lbX->Items()->Add(std::to_string(round));
        gone.reset();
        // One of the same size made meanwhile may take the place of the one gone.
        ui::TListBox stays(nullptr);
        stays.SetParent(form->Panel3);
        driver.ProcessEvents();
        EXPECT_EQ(driver.NativeRowCount(stays), 0);
        EXPECT_EQ(driver.NativeRowCount(*form->lbX), round + 1);
    }
}

class SharedScrollBar : public SharedForm {
protected:
    // Counts the changes and still runs the form's own handler, which Edit1 and the figure depend
    // on. The base SetUp has to come first, as it provides the form whose handler is wrapped.
    void SetUp() override {
        SharedForm::SetUp();
        const ui::TNotifyEvent handler = form->ScrollBar1->OnChange;
        form->ScrollBar1->OnChange = [this, handler](ui::TObject* sender) {
            ++changes;
            handler(sender);
        };
    }

    // The middle of a part in the bar's own pixels. It is asked for anew at each use because the
    // thumb and the track on either side of it move with the position.
    ui::TPoint CentreOf(BarPart part) {
        const ui::TRect place = driver.Part(*form->ScrollBar1, part);
        return TPoint{(place.Left + place.Right) / 2, (place.Top + place.Bottom) / 2};
    }

    int changes = 0;
};

// Page keys move by one, just like the arrows. At either end a key that would go further leaves
// the position as it is.
TEST_F(SharedScrollBar, KeysMoveByOneAndHomeAndEndGoToTheEnds) {
    ASSERT_TRUE(form->ScrollBar1->Focused());
    const struct {
        Key key;
        const char* name;
        int position;
    } steps[] = {{Key::End, "End", 360},
                 {Key::Left, "Left", 359},
                 {Key::PageUp, "PageUp", 358},
                 {Key::Up, "Up", 357},
                 {Key::Home, "Home", 0},
                 {Key::Right, "Right", 1},
                 {Key::PageDown, "PageDown", 2},
                 {Key::Down, "Down", 3},
                 {Key::End, "End", 360},
                 {Key::Right, "Right", 360},
                 {Key::PageDown, "PageDown", 360},
                 {Key::Home, "Home", 0},
                 {Key::Left, "Left", 0}};
    int expectedChanges = 0;
    int previous = 0;
    for (const auto& step : steps) {
        driver.Type(step.key);
        // OnChange is expected only when the position really moves. Of the thirteen keys, Right
        // and PageDown at 360 and the last Left at 0 change nothing, which leaves ten changes.
        expectedChanges += step.position != previous ? 1 : 0;
        previous = step.position;
        EXPECT_EQ(form->ScrollBar1->Position(), step.position) << step.name;
        EXPECT_EQ(form->Edit1->Text(), std::to_string(step.position)) << step.name;
        EXPECT_EQ(changes, expectedChanges) << step.name;
    }
}

// The keys move the scroll bar the same way whatever modifier keys are held with them.
struct Modifiers {
    const char* name;
    ui::TShiftState shift;
};

void PrintTo(const Modifiers& modifiers, std::ostream* out) {
    *out << modifiers.name;
}

class ScrollBarKeysWith : public SharedScrollBar, public testing::WithParamInterface<Modifiers> {};

TEST_P(ScrollBarKeysWith, MoveAsWithoutThem) {
    const ui::TShiftState shift = GetParam().shift;
    form->ScrollBar1->SetPosition(100);
    driver.ProcessEvents();
    ASSERT_TRUE(form->ScrollBar1->Focused());
    changes = 0;
    const struct {
        Key key;
        const char* name;
        int position;
    } steps[] = {
        {Key::Right, "Right", 101},   {Key::Right, "Right", 102}, {Key::Left, "Left", 101},
        {Key::Down, "Down", 102},     {Key::Up, "Up", 101},       {Key::PageDown, "PageDown", 102},
        {Key::PageUp, "PageUp", 101}, {Key::Left, "Left", 100},   {Key::End, "End", 360},
        {Key::Right, "Right", 360},   {Key::Left, "Left", 359},   {Key::Home, "Home", 0},
        {Key::Left, "Left", 0},       {Key::Right, "Right", 1}};
    int expectedChanges = 0;
    int previous = 100;
    for (const auto& step : steps) {
        driver.Type(step.key, shift);
        expectedChanges += step.position != previous ? 1 : 0;
        previous = step.position;
        EXPECT_EQ(form->ScrollBar1->Position(), step.position) << step.name;
        EXPECT_EQ(form->Edit1->Text(), std::to_string(step.position)) << step.name;
        EXPECT_EQ(changes, expectedChanges) << step.name;
    }
    // The keys stay the scroll bar's once the modifiers are let go.
    EXPECT_TRUE(form->ScrollBar1->Focused());
    driver.Type(Key::Right);
    EXPECT_EQ(form->ScrollBar1->Position(), 2);
}

INSTANTIATE_TEST_SUITE_P(MainWindow, ScrollBarKeysWith,
                         testing::Values(Modifiers{"Shift", ui::ssShift},
                                         Modifiers{"Ctrl", ui::ssCtrl}, Modifiers{"Alt", ui::ssAlt},
                                         Modifiers{"ShiftCtrl", ui::ssShift | ui::ssCtrl},
                                         Modifiers{"ShiftAlt", ui::ssShift | ui::ssAlt},
                                         Modifiers{"CtrlAlt", ui::ssCtrl | ui::ssAlt}),
                         [](const testing::TestParamInfo<Modifiers>& info) {
                             return std::string(info.param.name);
                         });

// A click on the track moves the thumb one step toward the pointer, however far the pointer is
// from the thumb, and an arrow click one step its way: with the middle button as with the left.
class ScrollBarClicksWith : public SharedScrollBar,
                            public testing::WithParamInterface<ui::TMouseButton> {};

TEST_P(ScrollBarClicksWith, StepByOneTowardThePointer) {
    const ui::TMouseButton button = GetParam();
    form->ScrollBar1->SetPosition(180);
    driver.ProcessEvents();
    changes = 0;
    // Where on a part: its end away from the thumb, its end next to the thumb, its middle.
    enum class At { Far, Near, Middle };
    const struct {
        BarPart part;
        At at;
        const char* name;
        int position;
    } clicks[] = {{BarPart::TrackRight, At::Far, "TrackRight far", 181},
                  {BarPart::TrackRight, At::Far, "TrackRight far", 182},
                  {BarPart::TrackLeft, At::Far, "TrackLeft far", 181},
                  {BarPart::TrackRight, At::Near, "TrackRight near", 182},
                  {BarPart::TrackLeft, At::Near, "TrackLeft near", 181},
                  {BarPart::TrackLeft, At::Middle, "TrackLeft middle", 180},
                  {BarPart::TrackRight, At::Middle, "TrackRight middle", 181},
                  {BarPart::RightArrow, At::Middle, "RightArrow", 182},
                  {BarPart::LeftArrow, At::Middle, "LeftArrow", 181}};
    int previous = 180;
    int expectedChanges = 0;
    for (const auto& click : clicks) {
        const ui::TRect place = driver.Part(*form->ScrollBar1, click.part);
        const int y = (place.Top + place.Bottom) / 2;
        const bool awayIsRight = click.part == BarPart::TrackRight;
        int x = (place.Left + place.Right) / 2;
        if (click.at == At::Far) {
            x = awayIsRight ? place.Right - 2 : place.Left + 1;
        } else if (click.at == At::Near) {
            x = awayIsRight ? place.Left + 1 : place.Right - 2;
        }
        driver.Click(*form->ScrollBar1, TPoint{x, y}, button);
        expectedChanges += click.position != previous ? 1 : 0;
        previous = click.position;
        EXPECT_EQ(form->ScrollBar1->Position(), click.position) << click.name;
        EXPECT_EQ(form->Edit1->Text(), std::to_string(click.position)) << click.name;
        EXPECT_EQ(changes, expectedChanges) << click.name;
    }
    // Nothing goes on after the release: no repeat, no drag.
    driver.ProcessEvents();
    EXPECT_EQ(form->ScrollBar1->Position(), 181);
    EXPECT_EQ(changes, expectedChanges);
}

INSTANTIATE_TEST_SUITE_P(MainWindow, ScrollBarClicksWith, testing::Values(ui::mbLeft, ui::mbMiddle),
                         [](const testing::TestParamInfo<ui::TMouseButton>& info) {
                             return std::string(info.param == ui::mbLeft ? "Left" : "Middle");
                         });

// A click in the track moves by one, the same as an arrow, not by a page or to the pointer. The
// last click, at 0 already, must raise no change, so seven clicks give six.
TEST_F(SharedScrollBar, ArrowAndTrackClicksMoveByOne) {
    const struct {
        BarPart part;
        const char* name;
        int position;
    } clicks[] = {{BarPart::RightArrow, "RightArrow", 1}, {BarPart::TrackRight, "TrackRight", 2},
                  {BarPart::RightArrow, "RightArrow", 3}, {BarPart::LeftArrow, "LeftArrow", 2},
                  {BarPart::TrackLeft, "TrackLeft", 1},   {BarPart::LeftArrow, "LeftArrow", 0},
                  {BarPart::LeftArrow, "LeftArrow", 0}};
    int expectedChanges = 0;
    int previous = 0;
    for (const auto& click : clicks) {
        driver.Click(*form->ScrollBar1, CentreOf(click.part));
        expectedChanges += click.position != previous ? 1 : 0;
        previous = click.position;
        EXPECT_EQ(form->ScrollBar1->Position(), click.position) << click.name;
        EXPECT_EQ(form->Edit1->Text(), std::to_string(click.position)) << click.name;
        EXPECT_EQ(changes, expectedChanges) << click.name;
    }
}

// The arrow held down steps again and again until it is let go, and nothing follows the release.
TEST_F(SharedScrollBar, AHeldArrowRepeatsItsStepUntilLetGo) {
    driver.Hold(*form->ScrollBar1, CentreOf(BarPart::RightArrow), std::chrono::milliseconds(900));
    const int held = form->ScrollBar1->Position();
    EXPECT_GT(held, 3);
    EXPECT_EQ(changes, held);
    EXPECT_EQ(form->Edit1->Text(), std::to_string(held));
    driver.ProcessEvents();
    EXPECT_EQ(form->ScrollBar1->Position(), held);
    EXPECT_TRUE(errors.boxes.empty());
}

// Held well past the point where the arrow repeats, with a handler that throws: one box, one
// step, and the scroll bar is not stuck.
TEST_F(SharedScrollBar, AHeldArrowWhoseHandlerThrowsShowsOneBoxAndStops) {
    const ui::TNotifyEvent counted = form->ScrollBar1->OnChange;
    form->ScrollBar1->OnChange = [counted](ui::TObject* sender) {
        counted(sender);
        throw ui::Exception("Turning failed");
    };
    const TPoint arrow = CentreOf(BarPart::RightArrow);
    driver.Hold(*form->ScrollBar1, arrow, std::chrono::milliseconds(900));
    ASSERT_EQ(errors.boxes.size(), 1u);
    EXPECT_EQ(errors.boxes[0].text, "Turning failed.");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(form->ScrollBar1->Position(), 1);
    form->ScrollBar1->OnChange = counted;
    driver.Click(*form->ScrollBar1, arrow);
    EXPECT_EQ(form->ScrollBar1->Position(), 2);
    EXPECT_EQ(errors.boxes.size(), 1u);
}

// A key held down while each step is slow to draw: the window system queues the key's repeats
// while a step is being drawn. Steps do not pile up behind them: the bar takes one repeat for
// each step it finishes, each one it takes moves it by one and raises one change, and once the
// key is let go nothing is left to follow. (Before, every queued repeat was a step of its own,
// worked through long after the release.)
TEST_F(SharedScrollBar, AHeldKeyLeavesNoStepsQueuedBehindSlowSteps) {
    ClickImage(A);
    ClickImage(B);
    ClickImage(C);
    constexpr int kRepeatsPerStep = 5;
    constexpr int kStepsHeld = 8;
    std::vector<int> positions;
    const ui::TNotifyEvent counted = form->ScrollBar1->OnChange;
    form->ScrollBar1->OnChange = [&](ui::TObject* sender) {
        counted(sender);
        positions.push_back(form->ScrollBar1->Position());
        // What the key does while this step is drawn: it repeats, and after the last step it is
        // let go.
        const int step = static_cast<int>(positions.size());
        if (step <= kStepsHeld) {
            for (int i = 0; i < kRepeatsPerStep; ++i) {
                driver.QueueKey(Key::Right, KeyStroke::Repeat);
            }
        }
        if (step == kStepsHeld) {
            driver.QueueKey(Key::Right, KeyStroke::Release);
        }
    };
    driver.QueueKey(Key::Right, KeyStroke::Press);
    for (int turn = 0; turn < 4 * kStepsHeld; ++turn) {
        driver.ProcessEvents();
    }
    EXPECT_FALSE(driver.InputWaiting());
    EXPECT_EQ(positions, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(changes, kStepsHeld);
    EXPECT_EQ(form->ScrollBar1->Position(), kStepsHeld);
    EXPECT_EQ(form->Edit1->Text(), std::to_string(kStepsHeld));
    // The last position is the one drawn, and the one the screen shows where it shows the
    // surface pixel for pixel (at 100 %; the scaled screens' own tests look at theirs).
    ui::TBitmap expected;
    expected.SetWidth(form->img->Picture()->Bitmap()->Width());
    expected.SetHeight(form->img->Picture()->Bitmap()->Height());
    form->DrawFigure(expected.Canvas(), kStepsHeld);
    const core::PixelBuffer drawn = expected.Pixels();
    const core::PixelBuffer surface = form->img->Picture()->Bitmap()->Pixels();
    const PixelsSeen seen = driver.Grab(*form->img);
    const bool oneToOne = seen.width == form->img->Width() && seen.height == form->img->Height();
    int differing = 0;
    int differingOnScreen = 0;
    for (int y = 0; y < drawn.height; ++y) {
        for (int x = 0; x < drawn.width; ++x) {
            const std::uint32_t pixel = drawn.Row(y)[x] | 0xFF000000u;
            differing += (surface.Row(y)[x] | 0xFF000000u) != pixel ? 1 : 0;
            differingOnScreen += oneToOne && seen.At(x, y) != pixel ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(differingOnScreen, 0);
}

// Presses of their own are never merged: each press queued while a step is drawn is a step.
TEST_F(SharedScrollBar, KeyPressesQueuedBehindASlowStepAreEachAStep) {
    bool queued = false;
    const ui::TNotifyEvent counted = form->ScrollBar1->OnChange;
    form->ScrollBar1->OnChange = [&](ui::TObject* sender) {
        counted(sender);
        if (!std::exchange(queued, true)) {
            for (int i = 0; i < 6; ++i) {
                driver.QueueKey(Key::Right, KeyStroke::Press);
                driver.QueueKey(Key::Right, KeyStroke::Release);
            }
        }
    };
    driver.Type(Key::Right);
    for (int turn = 0; turn < 8; ++turn) {
        driver.ProcessEvents();
    }
    EXPECT_FALSE(driver.InputWaiting());
    EXPECT_EQ(form->ScrollBar1->Position(), 7);
    EXPECT_EQ(changes, 7);
}

TEST_F(SharedScrollBar, DraggingTheThumbReachesBothEndsAndThePlacesBetween) {
    // Used for its width only; the drag's points are in the bar's own pixels, not its parent's.
    const ui::TRect bar = form->ScrollBar1->BoundsRect();
    const TPoint thumb = CentreOf(BarPart::Thumb);
    driver.Drag(*form->ScrollBar1, thumb, TPoint{bar.Width() / 2, thumb.y});
    const int middle = form->ScrollBar1->Position();
    // The middle of the bar should give about 180 of 360. The margin of 30 each way leaves room
    // for backends whose arrows and thumb differ in size.
    EXPECT_GT(middle, 150);
    EXPECT_LT(middle, 210);
    EXPECT_EQ(form->Edit1->Text(), std::to_string(middle));

    // Past the ends along the bar, not so far that the thumb goes back to where it was.
    driver.Drag(*form->ScrollBar1, CentreOf(BarPart::Thumb), TPoint{bar.Width() + 20, thumb.y});
    EXPECT_EQ(form->ScrollBar1->Position(), 360);
    EXPECT_EQ(form->Edit1->Text(), "360");

    driver.Drag(*form->ScrollBar1, CentreOf(BarPart::Thumb), TPoint{-20, thumb.y});
    EXPECT_EQ(form->ScrollBar1->Position(), 0);
    EXPECT_EQ(form->Edit1->Text(), "0");
    // At least one change per drag. The exact number is left open, since a drag may report places
    // on the way as well.
    EXPECT_GE(changes, 3);
}

// A click after turning adds the point and draws the figure unturned, while the angle stays.
TEST_F(SharedScrollBar, AClickAfterTurningRedrawsUnturnedAndLeavesTheAngleShown) {
    ClickImage(A);
    ClickImage(B);
    ClickImage(C);
    form->ScrollBar1->SetPosition(90);
    ASSERT_TRUE(IsBlack(302, 361));
    ClickImage(D);
    EXPECT_EQ(X(), (Strings{"403", "403", "203", "303"}));
    EXPECT_TRUE(IsBlack(403, 262));
    EXPECT_TRUE(IsBlack(404, 358));
    EXPECT_TRUE(IsBlack(203, 261));
    EXPECT_FALSE(IsBlack(302, 361));
    EXPECT_EQ(form->ScrollBar1->Position(), 90);
    EXPECT_EQ(form->Edit1->Text(), "90");
}

// The end of the range is a whole turn: what it draws is what the start draws.
TEST_F(SharedScrollBar, TheEndOfTheRangeDrawsWhatTheStartDraws) {
    ClickImage(A);
    ClickImage(B);
    ClickImage(C);
    const auto surface = [this] {
        const core::PixelBuffer pixels = form->img->Picture()->Bitmap()->Pixels();
        std::vector<std::uint32_t> copy;
        for (int y = 0; y < pixels.height; ++y) {
            copy.insert(copy.end(), pixels.Row(y), pixels.Row(y) + pixels.width);
        }
        return copy;
    };
    driver.Type(Key::End);
    ASSERT_EQ(form->ScrollBar1->Position(), 360);
    const std::vector<std::uint32_t> atTheEnd = surface();
    driver.Type(Key::Left);
    const std::vector<std::uint32_t> oneBefore = surface();
    driver.Type(Key::Home);
    ASSERT_EQ(form->ScrollBar1->Position(), 0);
    EXPECT_EQ(surface(), atTheEnd);
    EXPECT_NE(surface(), oneBefore);
}

// Values outside 0 to 360 are brought to the nearest end instead of being refused: 400 gives 360
// and -5 gives 0.
TEST_F(SharedScrollBar, SetPositionKeepsToTheRangeAndTurnsTheFigure) {
    ClickImage(A);
    ClickImage(B);
    form->ScrollBar1->SetPosition(90);
    EXPECT_EQ(form->Edit1->Text(), "90");
    // At 90 degrees A lands on (302, 361).
    EXPECT_TRUE(IsBlack(302, 361));
    EXPECT_FALSE(IsBlack(403, 262));
    form->ScrollBar1->SetPosition(400);
    EXPECT_EQ(form->ScrollBar1->Position(), 360);
    form->ScrollBar1->SetPosition(-5);
    EXPECT_EQ(form->ScrollBar1->Position(), 0);
    EXPECT_EQ(form->Edit1->Text(), "0");
    // One change for each call, at 90, 360 and 0; bringing a value into the range adds none.
    EXPECT_EQ(changes, 3);
}

// ---- Resizing ----

TEST_F(SharedForm, ResizingMovesThePanelsButNotTheSurfaceOrTheCentre) {
    // The client area grows by 264 across and 204 down. Panel1 keeps its height of 41 and moves to
    // 800 - 41 = 759; Panel2 takes the remaining width, 1000 - 129 = 871. The scroll bar, the
    // buttons and Edit1 keep their size.
    driver.ResizeClient(*form, 1000, 800);
    const struct {
        const ui::TControl* control;
        ui::TRect bounds;
    } expected[] = {
        {form->Panel1, ui::Rect(0, 759, 1000, 800)}, {form->ScrollBar1, ui::Rect(15, 12, 720, 31)},
        {form->pnlMain, ui::Rect(0, 0, 1000, 759)},  {form->Panel3, ui::Rect(0, 0, 129, 759)},
        {form->Panel4, ui::Rect(0, 0, 129, 30)},     {form->lbX, ui::Rect(0, 30, 64, 759)},
        {form->lbY, ui::Rect(64, 30, 128, 759)},     {form->Panel2, ui::Rect(129, 0, 1000, 759)},
        {form->Panel5, ui::Rect(0, 0, 871, 31)},     {form->img, ui::Rect(0, 31, 871, 759)},
        {form->btnClear, ui::Rect(5, 5, 58, 27)},    {form->Edit1, ui::Rect(216, 8, 337, 29)},
    };
    for (const auto& [control, bounds] : expected) {
        EXPECT_EQ(control->BoundsRect(), bounds) << control->Name();
        EXPECT_EQ(driver.NativeBounds(*control), bounds) << control->Name();
    }
    // The image control is now 871 by 728, but the bitmap in it keeps its first size. The centre
    // of turning is half of that, 607 / 2 = 303 and 524 / 2 = 262, so the figure does not jump
    // when the window is resized.
    EXPECT_EQ(form->img->Picture()->Bitmap()->Width(), 607);
    EXPECT_EQ(form->img->Picture()->Bitmap()->Height(), 524);
    EXPECT_EQ(form->CenterX, 303);
    EXPECT_EQ(form->CenterY, 262);

    // Beyond the surface: stored, and the line to it clipped at the surface's edge.
    ClickImage(TPoint{100, 262});
    ClickImage(TPoint{800, 262});
    EXPECT_EQ(X(), (Strings{"100", "800"}));
    // Column 606 is the last one of the surface. Either row will do, because turning can shift an
    // end by a pixel and tilt the line slightly, as it does with C.
    EXPECT_TRUE(IsBlack(606, 261) || IsBlack(606, 262));

    // And back: the docking holds both ways.
    driver.ResizeClient(*form, 736, 596);
    EXPECT_EQ(form->img->BoundsRect(), ui::Rect(0, 31, 607, 555));
    EXPECT_EQ(driver.NativeBounds(*form->img), ui::Rect(0, 31, 607, 555));
    EXPECT_EQ(form->lbY->BoundsRect(), ui::Rect(64, 30, 128, 555));
}

// ---- What the screen shows ----

// The image on the screen against the surface's own pixels, pixel for pixel.
class ScreenPixels : public SharedForm {};

// Checks after each kind of change: the empty surface, added points, turns of the figure up to the
// end of the range, and Clear. A step that drew on the surface without bringing the screen up to
// date would fail at once.
TEST_F(ScreenPixels, ShowTheSurfaceOneToOneAtEveryStep) {
    ExpectScreenShowsTheSurface();
    ClickImage(A);
    ClickImage(B);
    ClickImage(C);
    ClickImage(TPoint{650, 600}); // beyond the surface: the line clipped
    ExpectScreenShowsTheSurface();
    for (const int angle : {30, 90, 181, 360}) {
        form->ScrollBar1->SetPosition(angle);
        ExpectScreenShowsTheSurface();
    }
    ClickCentre(*form->btnClear);
    ExpectScreenShowsTheSurface();
}

// Beside the surface the image is clear, and its panel shows through: the panel's colour, and
// its caption where the middle of the panel falls there.
TEST_F(ScreenPixels, BesideTheSurfaceShowThePanelAndItsCaption) {
    ClickImage(A);
    ClickImage(B);
    // Panel2's middle is right of the surface, inside the image; then further right, and where
    // the caption was shows the panel again.
    driver.ResizeClient(*form, 1400, 1100);
    driver.Grab(*form->img);
    driver.ResizeClient(*form, 1500, 1100);
    ASSERT_EQ(form->img->BoundsRect(), ui::Rect(0, 31, 1371, 1059));
    const PixelsSeen seen = driver.Grab(*form->img);
    const TPoint middle{form->Panel2->Width() / 2, form->Panel2->Height() / 2 - form->img->Top()};
    ASSERT_GE(middle.x - 40, 607);
    const ui::TRect caption(middle.x - 40, middle.y - 10, middle.x + 40, middle.y + 10);
    const std::uint32_t panel = seen.At(seen.width - 1, seen.height - 1);
    std::set<std::uint32_t> colours;
    int captionPixels = 0;
    for (int y = 0; y < seen.height; ++y) {
        for (int x = y < 524 ? 607 : 0; x < seen.width; ++x) {
            const bool inCaption =
                x >= caption.Left && x < caption.Right && y >= caption.Top && y < caption.Bottom;
            if (inCaption) {
                captionPixels += seen.At(x, y) != panel ? 1 : 0;
            } else {
                colours.insert(seen.At(x, y));
            }
        }
    }
    EXPECT_EQ(colours, std::set<std::uint32_t>{panel});
    EXPECT_GT(captionPixels, 20);
    ExpectScreenShowsTheSurface();
}

// Draws after the window has grown, with a point inside the enlarged image, 871 by 728, but
// outside the surface. The screen must still show the surface unscaled from the top left corner.
TEST_F(ScreenPixels, FollowTheSurfaceWhenTheWindowGrows) {
    ClickImage(A);
    ClickImage(B);
    driver.ResizeClient(*form, 1000, 800);
    ClickImage(TPoint{800, 700});
    ExpectScreenShowsTheSurface();
}

// ---- Panel captions ----

// A panel and a size of the window's client area at which the panel's middle is bare.
struct BarePanel {
    const char* name;
    int width;
    int height;
};

void PrintTo(const BarePanel& bare, std::ostream* out) {
    *out << bare.name << " at " << bare.width << " x " << bare.height;
}

class PanelCaption : public SharedForm, public testing::WithParamInterface<BarePanel> {};

// A panel's caption is centred in the panel and shows wherever the panel is bare: beside the
// scroll bar in a wide window, beside the surface in a large one.
TEST_P(PanelCaption, ShowsCentredWhereItsPanelIsBare) {
    const BarePanel& bare = GetParam();
    driver.ResizeClient(*form, bare.width, bare.height);
    const auto* panel = dynamic_cast<const ui::TPanel*>(form->FindComponent(bare.name));
    ASSERT_NE(panel, nullptr);
    const PixelsSeen seen = driver.Grab(*panel);
    ASSERT_EQ(seen.width, panel->Width());
    const TPoint middle{panel->Width() / 2, panel->Height() / 2};
    const ui::TRect ink =
        InkBounds(seen, ui::TRect(middle.x - 60, middle.y - 12, middle.x + 60, middle.y + 12));
    ASSERT_FALSE(ink.Right == 0) << "no caption in the middle of " << bare.name;
    EXPECT_NEAR((ink.Left + ink.Right) / 2.0, middle.x, 2.0);
    EXPECT_NEAR((ink.Top + ink.Bottom) / 2.0, middle.y, 3.0);
    // Six letters of the form's font, not a stray mark.
    EXPECT_GE(ink.Width(), 20);
    EXPECT_LE(ink.Width(), 50);
}

INSTANTIATE_TEST_SUITE_P(MainWindow, PanelCaption,
                         testing::Values(BarePanel{"Panel1", 1600, 596},
                                         BarePanel{"Panel2", 1400, 1100},
                                         BarePanel{"Panel2", 1500, 700}),
                         [](const testing::TestParamInfo<BarePanel>& info) {
                             return std::string(info.param.name) + "_" +
                                    std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

} // namespace
} // namespace window_test
