// The window on a scaled screen: run once as it is, and again by CTest at scale factors 1.25, 1.5
// and 2 (QT_SCALE_FACTOR).
#include "FormFixture.h"
#include "QtTesting.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPixmap>

#include <cmath>
#include <map>

namespace window_test {
namespace {

using ScaledScreen = FormTest;

// Between the X and the Y column the two list boxes' frames meet. Every device pixel there, from
// the top of the lists to their bottom, is the colour of the rest of its column: nothing of the
// panel underneath (its caption is centred right there) shows through.
TEST_F(ScaledScreen, TheSeamBetweenTheColumnsIsClean) {
    ProcessEvents();
    const QPixmap grabbed = ui::qt::WidgetOf(form)->grab();
    const QImage window = grabbed.toImage();
    const double scale = grabbed.devicePixelRatio();
    // The lists' places in the window: Panel3, which holds them, is at the window's top left.
    const ui::TRect x = form->lbX->BoundsRect();
    const ui::TRect y = form->lbY->BoundsRect();
    ASSERT_EQ(x.Right, y.Left);
    ASSERT_EQ(form->Panel3->BoundsRect().Left, 0);
    ASSERT_EQ(form->Panel3->BoundsRect().Top, 0);
    // Two pixels either side of the seam, and every row but the frames' top and bottom ones.
    const int left = static_cast<int>(std::floor((x.Right - 2) * scale));
    const int right = static_cast<int>(std::ceil((x.Right + 2) * scale));
    const int top = static_cast<int>(std::ceil((x.Top + 2) * scale));
    const int bottom = static_cast<int>(std::floor((x.Bottom - 2) * scale));
    for (int x = left; x <= right; ++x) {
        std::map<QRgb, int> colours;
        for (int y = top; y <= bottom; ++y) {
            ++colours[window.pixel(x, y)];
        }
        if (colours.size() > 1) {
            std::string seen;
            for (const auto& [colour, count] : colours) {
                seen += " " + QString::number(colour & 0xFFFFFF, 16).toStdString() + "×" +
                        std::to_string(count);
            }
            ADD_FAILURE() << "device column " << x << " at scale " << scale << ":" << seen;
        }
    }
}

// The layout's face is a bitmap face, drawn at its own size in device pixels: on a scaled screen
// it would come out small. There a scalable stand-in takes its place, and the captions keep
// inside their controls.
TEST_F(ScaledScreen, CaptionsKeepInsideTheirControls) {
    const QWidget& button = *ui::qt::WidgetOf(form->btnConnect);
    const QFontInfo shown(button.font());
    if (button.devicePixelRatioF() != 1.0) {
        EXPECT_TRUE(QFontDatabase::isScalable(shown.family())) << shown.family().toStdString();
    }
    ExpectCaptionsInsideTheirControls(*form, 3);
}

} // namespace
} // namespace window_test
