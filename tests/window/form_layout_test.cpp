// The main window as its layout builds it: every control's place, size and settings, the window
// itself, tab order, font and icon.
#include "FormFixture.h"

#include <QAccessible>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QListView>
#include <QScrollBar>

#include <string>

namespace window_test {
namespace {

// One row of the expected layout. Left and top count from the parent's own corner, not from the
// window's, because the test compares them with QWidget::geometry(), which is relative to the
// parent widget.
struct Placement {
    const char* name;
    const char* parent;
    int left, top, width, height;
};

// GoogleTest finds this through the argument's namespace and puts the name into its messages;
// without it a failing row would show as the struct's raw bytes. It has to stay in the namespace
// of Placement to be found.
void PrintTo(const Placement& placement, std::ostream* out) {
    *out << placement.name;
}

// GoogleTest makes a new fixture object for every row, so a row does not see what another row did
// to its form.
class ControlPlacement : public FormTest, public testing::WithParamInterface<Placement> {};

TEST_P(ControlPlacement, MatchesTheLayoutAfterDocking) {
    const Placement& expected = GetParam();
    // The cast gives null both when no component has the name and when the component is not a
    // control. The assertions that follow end the test there, before the pointers are used.
    auto* control = dynamic_cast<ui::TControl*>(form->FindComponent(expected.name));
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->Parent(), nullptr);
    EXPECT_EQ(control->Parent()->Name(), expected.parent);
    // TRect takes the right and bottom edges, so the sizes are added to the corner. Panel1 at 0,
    // 555 with size 736 by 41 becomes the edges 0, 555, 736, 596, and 596 is the window's client
    // height.
    const ui::TRect bounds(expected.left, expected.top, expected.left + expected.width,
                           expected.top + expected.height);
    EXPECT_EQ(control->BoundsRect(), bounds);
    // What the window system shows agrees.
    EXPECT_EQ(ui::qt::WidgetOf(control)->parentWidget(), ui::qt::WidgetOf(control->Parent()));
    // QRect takes a width and a height, so here the row's numbers go in as they are.
    EXPECT_EQ(ui::qt::WidgetOf(control)->geometry(),
              QRect(expected.left, expected.top, expected.width, expected.height));
    EXPECT_TRUE(ui::qt::WidgetOf(control)->isVisible());
}

// The rows have to fit together as docked neighbours, so a changed size usually touches several of
// them. Panel3 and Panel2 share the width, 129 + 607 = 736; pnlMain and Panel1 share the height,
// 555 + 41 = 596; and img takes what Panel5 leaves of Panel2, 555 - 31 = 524.
INSTANTIATE_TEST_SUITE_P(MainWindow, ControlPlacement,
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
                             // The suffix of a parameterized test's name must be unique and made
                             // of letters, digits and underscores. Component names meet both rules
                             // as long as no control has two rows.
                             return std::string(info.param.name);
                         });

TEST_F(FormTest, WindowHasItsCaptionPlaceAndClientSize) {
    EXPECT_EQ(form->Name(), "Form1");
    EXPECT_EQ(form->Caption(), "Form1");
    EXPECT_EQ(ui::qt::WidgetOf(form)->windowTitle(), "Form1");
    EXPECT_EQ(form->ClientWidth(), 736);
    EXPECT_EQ(form->ClientHeight(), 596);
    // The outer size is the client size plus the frame: 744 - 736 = 8 across and 623 - 596 = 27
    // down.
    EXPECT_EQ(form->Width(), 744);
    EXPECT_EQ(form->Height(), 623);
    // QWidget::size() leaves out the window frame, so it matches the client size and not Width and
    // Height.
    EXPECT_EQ(ui::qt::WidgetOf(form)->size(), QSize(736, 596));
    // The layout's position is that of the frame's corner, hence frameGeometry(); geometry() would
    // give the corner of the client area inside it.
    EXPECT_EQ(ui::qt::WidgetOf(form)->frameGeometry().topLeft(), QPoint(245, 272));
    EXPECT_EQ(ui::Application->MainForm(), form);
}

TEST_F(FormTest, FieldsAreTheLayoutsComponents) {
    const std::pair<const char*, ui::TComponent*> fields[] = {
        {"Panel1", form->Panel1},     {"ScrollBar1", form->ScrollBar1},
        {"pnlMain", form->pnlMain},   {"Panel3", form->Panel3},
        {"Panel4", form->Panel4},     {"lbY", form->lbY},
        {"lbX", form->lbX},           {"Panel2", form->Panel2},
        {"Panel5", form->Panel5},     {"img", form->img},
        {"btnClear", form->btnClear}, {"btnConnect", form->btnConnect},
        {"Edit1", form->Edit1}};
    for (const auto& [name, field] : fields) {
        // Checked apart from the lookup, because a null field and a failed lookup would compare
        // equal on the next line.
        EXPECT_NE(field, nullptr) << name;
        EXPECT_EQ(form->FindComponent(name), field) << name;
    }
    // The loop shows that each listed field is a component of the form. The equal count shows the
    // reverse, that the form owns no component missing from this table, so a new control needs a
    // row here too.
    EXPECT_EQ(form->ComponentCount(), static_cast<int>(std::size(fields)));
}

TEST_F(FormTest, StartsAsCreationLeavesIt) {
    EXPECT_EQ(form->img->Picture()->Bitmap()->Width(), 607);
    EXPECT_EQ(form->img->Picture()->Bitmap()->Height(), 524);
    // The centre is half the bitmap's size in whole pixels: 607 / 2 gives 303 with the half
    // dropped, and 524 / 2 gives 262.
    EXPECT_EQ(form->CenterX, 303);
    EXPECT_EQ(form->CenterY, 262);
    EXPECT_TRUE(IsAllWhite());
    EXPECT_EQ(form->lbX->Items()->Count(), 0);
    EXPECT_EQ(form->lbY->Items()->Count(), 0);
    EXPECT_EQ(form->ScrollBar1->Position(), 0);
    EXPECT_EQ(form->Edit1->Text(), "Edit1");
    EXPECT_TRUE(form->Panel2->DoubleBuffered());
    EXPECT_TRUE(errors.boxes.empty());
}

// What differs from panel to panel. The inner bevel is not here because the test expects bvNone
// for every row. The caption is a bare pointer, so its text has to outlive the tests.
struct PanelLook {
    const char* name;
    const char* caption;
    ui::TBevelCut bevel;
    ui::TColor color;
};

void PrintTo(const PanelLook& look, std::ostream* out) {
    *out << look.name;
}

class PanelSettings : public FormTest, public testing::WithParamInterface<PanelLook> {};

TEST_P(PanelSettings, CaptionBevelAndColour) {
    const PanelLook& expected = GetParam();
    auto* panel = dynamic_cast<ui::TPanel*>(form->FindComponent(expected.name));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Caption(), expected.caption);
    EXPECT_EQ(panel->BevelOuter(), expected.bevel);
    EXPECT_EQ(panel->BevelInner(), ui::bvNone);
    EXPECT_EQ(panel->Color(), expected.color);

    // Painted, without the children: a raised bevel is light at the top left and dark at the
    // bottom right.
    QImage look(ui::qt::WidgetOf(panel)->size(), QImage::Format_RGB32);
    // Leaving out QWidget::DrawChildren matters for Panel3: Panel4 lies over its top left corner,
    // and its raised bevel would otherwise be the pixel read below. The empty region stands for
    // the whole widget.
    ui::qt::WidgetOf(panel)->render(&look, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    const QPalette& palette = ui::qt::WidgetOf(panel)->palette();
    const QRgb corner = look.pixel(0, 0);
    const QRgb farCorner = look.pixel(look.width() - 1, look.height() - 1);
    // The bevel is asked about first because on a raised panel it covers the corner pixels,
    // whatever the face colour. Panel4 and Panel5 come this way, Panel1 is the silver one, and the
    // rest show the palette's button colour.
    if (expected.bevel == ui::bvRaised) {
        EXPECT_EQ(corner, palette.color(QPalette::Light).rgb());
        EXPECT_EQ(farCorner, palette.color(QPalette::Dark).rgb());
    } else if (expected.color == ui::clSilver) {
        EXPECT_EQ(corner, qRgb(0xC0, 0xC0, 0xC0));
    } else {
        EXPECT_EQ(corner, palette.color(QPalette::Button).rgb());
    }
}

// A named string and not a temporary, since the Panel4 row keeps only the pointer from c_str(),
// which must stay valid while the tests run.
const std::string kColumnHeader = "X" + std::string(20, ' ') + "Y";

INSTANTIATE_TEST_SUITE_P(
    MainWindow, PanelSettings,
    testing::Values(PanelLook{"Panel1", "Panel1", ui::bvNone, ui::clSilver},
                    PanelLook{"pnlMain", "", ui::bvNone, ui::clBtnFace},
                    PanelLook{"Panel3", "Panel3", ui::bvNone, ui::clBtnFace},
                    PanelLook{"Panel4", kColumnHeader.c_str(), ui::bvRaised, ui::clBtnFace},
                    PanelLook{"Panel2", "Panel2", ui::bvNone, ui::clBtnFace},
                    PanelLook{"Panel5", "", ui::bvRaised, ui::clBtnFace}),
    [](const testing::TestParamInfo<PanelLook>& info) { return std::string(info.param.name); });

TEST_F(FormTest, OtherControlsHaveTheirSettings) {
    EXPECT_EQ(form->btnClear->Caption(), "Clear");
    EXPECT_EQ(form->btnConnect->Caption(), "Connect");

    const ui::TScrollBar& bar = *form->ScrollBar1;
    EXPECT_EQ(bar.Kind(), ui::sbHorizontal);
    EXPECT_EQ(bar.Min(), 0);
    EXPECT_EQ(bar.Max(), 360);
    EXPECT_EQ(bar.SmallChange(), 1);
    EXPECT_EQ(bar.LargeChange(), 1);
    EXPECT_EQ(bar.PageSize(), 0);
    // The cast is not checked at run time, so it relies on the widget behind a TScrollBar being a
    // QScrollBar.
    const auto* qbar = static_cast<const QScrollBar*>(ui::qt::WidgetOf(bar));
    EXPECT_EQ(qbar->orientation(), Qt::Horizontal);
    // Qt's maximum is the largest value the bar can reach. With a page size of 0 it is expected to
    // equal Max, with nothing taken off for the page.
    EXPECT_EQ(qbar->maximum(), 360);

    EXPECT_EQ(form->lbX->ItemHeight(), 13);
    EXPECT_EQ(form->lbY->ItemHeight(), 13);
    EXPECT_EQ(form->img->Align(), ui::alClient);
    EXPECT_FALSE(form->img->Stretch());
    EXPECT_FALSE(form->img->Center());
}

TEST_F(FormTest, ListRowsAreItemHeightHigh) {
    form->lbX->Items()->Add("1");
    form->lbX->Items()->Add("2");
    // Pending events run first, so the rows are measured after the view has had its chance to lay
    // them out.
    ProcessEvents();
    const auto* view = static_cast<const QListView*>(ui::qt::WidgetOf(form->lbX));
    const QRect first = view->visualRect(view->model()->index(0, 0));
    const QRect second = view->visualRect(view->model()->index(1, 0));
    EXPECT_EQ(first.height(), 13);
    // The distance between the tops also shows that no spacing is put between rows, which the
    // height alone would not reveal.
    EXPECT_EQ(second.top() - first.top(), 13);
}

TEST_F(FormTest, TabOrderFollowsTheLayoutAndTheScrollBarStartsFocused) {
    std::vector<std::string> sequence;
    for (const ui::TWinControl* control : form->TabSequence()) {
        sequence.push_back(control->Name());
    }
    // lbY comes before lbX although it stands to the right of it, at 64 against 0: the order is
    // the layout's and not that of the places on screen.
    EXPECT_EQ(sequence, (std::vector<std::string>{"ScrollBar1", "lbY", "lbX", "btnClear",
                                                  "btnConnect", "Edit1"}));

    // A widget has the keyboard focus only while its window is active, and activation arrives from
    // the window system some time later. Hence the wait, and the assertion that ends the test if
    // it never comes.
    ui::qt::WidgetOf(form)->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(ui::qt::WidgetOf(form)));
    EXPECT_TRUE(form->ScrollBar1->Focused());

    // The Tab key walks the same sequence and comes round again.
    std::vector<std::string> walked;
    // One press for each control makes exactly one round. The walk starts from ScrollBar1, so the
    // first name recorded is lbY and the sixth is ScrollBar1 again.
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        // The key goes to the window and not to a chosen widget, so Qt itself passes it to
        // whichever control has the focus at that moment.
        QTest::keyClick(ui::qt::WidgetOf(form)->windowHandle(), Qt::Key_Tab);
        for (const ui::TWinControl* control : form->TabSequence()) {
            // If focus lands outside the sequence nothing is recorded for that press, and the
            // comparison at the end fails on the shorter list.
            if (control->Focused()) {
                walked.push_back(control->Name());
            }
        }
    }
    // The expected walk is the sequence turned by one place, its first control moved to the end.
    std::vector<std::string> expected(sequence.begin() + 1, sequence.end());
    expected.push_back(sequence.front());
    EXPECT_EQ(walked, expected);
}

TEST_F(FormTest, FontIsElevenPixelsInTheNamedFaceOrTheNearest) {
    const QFont font = ui::qt::WidgetOf(form)->font();
    EXPECT_EQ(form->Font().Name, "MS Sans Serif");
    // A negative height measures the characters without their internal leading, and -11 is
    // expected to become a pixel size of 11 in Qt.
    EXPECT_EQ(form->Font().Height, -11);
    EXPECT_EQ(font.pixelSize(), 11);
    // families() lists what was asked for, found or not. QFontInfo on the next line tells of the
    // face that was really matched.
    EXPECT_TRUE(font.families().contains("MS Sans Serif"));
    EXPECT_FALSE(QFontInfo(font).family().isEmpty());
    // The controls take the window's font.
    EXPECT_EQ(ui::qt::WidgetOf(form->btnClear)->font().pixelSize(), 11);
    EXPECT_EQ(ui::qt::WidgetOf(form->lbX)->font().pixelSize(), 11);
}

// The layout's face is Wine's "MS Sans Serif", read from its file for this program alone, at its
// 13-pixel strike: characters 11 pixels high and 2 of leading.
TEST_F(FormTest, TheLayoutsFaceIsWinesMsSansSerifAtItsThirteenPixelStrike) {
    const QFontInfo shown(ui::qt::WidgetOf(form->btnConnect)->font());
    EXPECT_EQ(shown.family(), "MS Sans Serif");
    // The request stays at 11 pixels, as the test above checks; QFontInfo reports the size of the
    // strike that answers it, which is 13.
    EXPECT_EQ(shown.pixelSize(), 13);
    const QFontMetrics metrics(ui::qt::WidgetOf(form->btnConnect)->font());
    EXPECT_EQ(metrics.ascent(), 11);
    // QFontMetrics::height() is ascent plus descent, so 13 with an ascent of 11 leaves 2 below the
    // baseline.
    EXPECT_EQ(metrics.height(), 13);
    // btnConnect is 53 wide, so an advance of 40 leaves 13 pixels to share between its two sides.
    EXPECT_EQ(metrics.horizontalAdvance("Connect"), 40);
    // Qt has the face from its file; the font configuration has no such face.
    EXPECT_TRUE(QFontDatabase::families().contains("MS Sans Serif"));
    EXPECT_FALSE(QFontDatabase::isScalable("MS Sans Serif"));
    ExpectCaptionsInsideTheirControls(*form, 3);
}

// Where the face's file is missing, a face with Arial's widths stands in, and every caption still
// fits inside its control with room to spare.
class WithoutTheFaceFile : public FormTest {
protected:
    void SetUp() override {
        // The files are hidden before the fixture's own set-up, so that the form it prepares has
        // to choose its font without them.
        ui::qt::HideFaceFiles(true);
        FormTest::SetUp();
    }
    void TearDown() override {
        FormTest::TearDown();
        // The setting reaches beyond this fixture, so it is put back for the tests that run later
        // in the same program. GoogleTest calls TearDown even after a fatal failure in SetUp.
        ui::qt::HideFaceFiles(false);
    }
};

TEST_F(WithoutTheFaceFile, AStandInKeepsEveryCaptionInsideItsControl) {
    const QFontInfo shown(ui::qt::WidgetOf(form->btnConnect)->font());
    EXPECT_NE(shown.family(), "MS Sans Serif");
    EXPECT_FALSE(QFontDatabase::families().contains("MS Sans Serif"));
    EXPECT_TRUE(QFontDatabase::isScalable(shown.family())) << shown.family().toStdString();
    // Which face stands in depends on the machine, so its name is written to the test report and
    // not compared with a fixed one.
    RecordProperty("StandIn", shown.family().toStdString());
    // The form still asks for the layout's face first.
    EXPECT_EQ(form->Font().Name, "MS Sans Serif");
    // value(0) gives an empty string for an empty list, so a font without families fails the
    // comparison and does not read past the end.
    EXPECT_EQ(ui::qt::WidgetOf(form)->font().families().value(0), "MS Sans Serif");
    ExpectCaptionsInsideTheirControls(*form, 3);
}

TEST_F(FormTest, WindowAndApplicationShowTheMainIcon) {
    const QImage icon(":/MAINICON");
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_LE(icon.colorCount(), 16);
    // colorCount() is 0 for a picture without a colour table. Together with the line above this
    // asks for an indexed picture of 1 to 16 colours.
    EXPECT_GT(icon.colorCount(), 0);
    EXPECT_FALSE(ui::qt::WidgetOf(form)->windowIcon().isNull());
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    // Images compare equal only in the same format, so both sides are brought to RGB32 first.
    EXPECT_EQ(ui::qt::WidgetOf(form)->windowIcon().pixmap(32, 32).toImage().convertToFormat(
                  QImage::Format_RGB32),
              icon.convertToFormat(QImage::Format_RGB32));
}

// The larger sizes a task bar may ask for are the picture's whole multiples: each of its pixels
// a block of its own colour.
TEST_F(FormTest, TheIconComesInWholeMultiplesOfItsPicture) {
    const QImage icon = QImage(":/MAINICON").convertToFormat(QImage::Format_RGB32);
    const QIcon windowIcon = ui::qt::WidgetOf(form)->windowIcon();
    const QList<QSize> sizes = windowIcon.availableSizes();
    EXPECT_EQ(sizes, (QList<QSize>{{32, 32}, {64, 64}, {128, 128}, {256, 256}}));
    for (const QSize& size : sizes) {
        SCOPED_TRACE(size.width());
        const QImage shown =
            windowIcon.pixmap(size).toImage().convertToFormat(QImage::Format_RGB32);
        // QIcon may hand back a smaller pixmap than the one asked for. The loops below read up to
        // size, so the test stops here if it did.
        ASSERT_EQ(shown.size(), size);
        const int factor = size.width() / 32;
        // Wrong pixels are counted and checked once, because an expectation for each of the 65536
        // pixels of the largest size could flood the output.
        int wrong = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                // Whole-number division maps every pixel of a block to its one source pixel. At
                // 128 by 128 the factor is 4, so x from 12 to 15 all read column 3 of the picture.
                wrong += shown.pixel(x, y) != icon.pixel(x / factor, y / factor) ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// What screen readers hear of each control, through the accessibility interface the platform's
// bridge (AT-SPI on Linux) reads: the name the layout gives for them (each column's letter), else
// the caption where there is one, else the layout's name; the drawing area is a canvas and says
// what it is for.
TEST_F(FormTest, EveryControlHasAnAccessibleName) {
    // The lists show a name given in the layout and the buttons show a caption. pnlMain, whose
    // caption is empty, falls through to its component name.
    const struct {
        const ui::TControl* control;
        const char* name;
        QAccessible::Role role;
    } cases[] = {
        {form, "Form1", QAccessible::Window},
        {form->ScrollBar1, "ScrollBar1", QAccessible::ScrollBar},
        {form->lbX, "X", QAccessible::List},
        {form->lbY, "Y", QAccessible::List},
        {form->btnClear, "Clear", QAccessible::Button},
        {form->btnConnect, "Connect", QAccessible::Button},
        {form->Edit1, "Edit1", QAccessible::EditableText},
        {form->Panel1, "Panel1", QAccessible::Client},
        {form->pnlMain, "pnlMain", QAccessible::Client},
        {form->img, "img", QAccessible::Canvas},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface* accessible =
            QAccessible::queryAccessibleInterface(ui::qt::WidgetOf(c.control));
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), c.name);
        EXPECT_EQ(accessible->role(), c.role);
    }
    QAccessibleInterface* image =
        QAccessible::queryAccessibleInterface(ui::qt::WidgetOf(form->img));
    EXPECT_NE(image->text(QAccessible::Description).toStdString().find("each click adds a point"),
              std::string::npos);
    // A caption set later names the control from then on, and a name given for screen readers
    // goes before any caption until it is taken away.
    const auto nameOfClear = [&] {
        // The interface is asked again on each call, so the answer is the name as it stands after
        // the latest change.
        return QAccessible::queryAccessibleInterface(ui::qt::WidgetOf(form->btnClear))
            ->text(QAccessible::Name)
            .toStdString();
    };
    form->btnClear->SetCaption("Wipe");
    EXPECT_EQ(nameOfClear(), "Wipe");
    form->btnClear->SetAccessibleName("Remove every point");
    form->btnClear->SetCaption("Empty");
    // The new caption does not show through while a given name is in force.
    EXPECT_EQ(nameOfClear(), "Remove every point");
    form->btnClear->SetAccessibleName("");
    // Taking the name away brings back the current caption, Empty, and not Wipe, so a caption set
    // under a given name is kept.
    EXPECT_EQ(nameOfClear(), "Empty");
}

} // namespace
} // namespace window_test
