/*
 * Collects clicked points as text in two parallel lists, x in lbX and y in lbY, and draws the line
 * through them on the picture's bitmap. The lists are the figure's only store: handlers change
 * them and then call DrawFigure, which wipes the canvas and rebuilds from them. Row i of both
 * lists is one point, so they must grow and shrink together.
 */
#include "uMain.h"

#include "Text.h"

using ui::IntToStr;
using ui::StrToInt;
using ui::TPoint;

TForm1* Form1 = nullptr;

TForm1::TForm1(ui::TComponent* Owner) : ui::TForm(Owner) {
    LoadLayout(ui::TFormBinder<TForm1>(*this, "TForm1")
                   .Field("Panel1", &TForm1::Panel1)
                   .Field("ScrollBar1", &TForm1::ScrollBar1)
                   .Field("pnlMain", &TForm1::pnlMain)
                   .Field("Panel3", &TForm1::Panel3)
                   .Field("Panel4", &TForm1::Panel4)
                   .Field("lbY", &TForm1::lbY)
                   .Field("lbX", &TForm1::lbX)
                   .Field("Panel2", &TForm1::Panel2)
                   .Field("Panel5", &TForm1::Panel5)
                   .Field("img", &TForm1::img)
                   .Field("btnClear", &TForm1::btnClear)
                   .Field("btnConnect", &TForm1::btnConnect)
                   .Field("Edit1", &TForm1::Edit1)
                   .Method("FormCreate", &TForm1::FormCreate)
                   .Method("imgMouseUp", &TForm1::imgMouseUp)
                   .Method("btnClearClick", &TForm1::btnClearClick)
                   .Method("btnConnectClick", &TForm1::btnConnectClick)
                   .Method("ScrollBar1Change", &TForm1::ScrollBar1Change));
    // Has to follow LoadLayout, which is given the binding for Panel2.
    Panel2->SetDoubleBuffered(true);
}

// Gives the bitmap the control's size, the same area DrawFigure wipes. The centre is in whole
// pixels: a width of 301 gives CenterX 150.
void TForm1::FormCreate(ui::TObject* /*Sender*/) {
    img->Picture()->Bitmap()->SetWidth(img->Width());
    img->Picture()->Bitmap()->SetHeight(img->Height());
    CenterX = img->Width() / 2;
    CenterY = img->Height() / 2;
}

void TForm1::imgMouseUp(ui::TObject* /*Sender*/, ui::TMouseButton /*Button*/,
                        ui::TShiftState /*Shift*/, int X, int Y) {
    const ui::String x = IntToStr(X);
    const ui::String y = IntToStr(Y);
    lbX->Items()->Add(x);
    try {
        lbY->Items()->Add(y);
    } catch (...) {
        // The point goes into both columns or into neither.
        if (lbY->Items()->Count() < lbX->Items()->Count()) {
            // With 3 rows in lbX and 2 in lbY, row 2 goes and the counts match again.
            lbX->Items()->Delete(lbX->Items()->Count() - 1);
        }
        // The caller still learns of the failure, and the redraw is skipped.
        throw;
    }
    DrawFigure(img->Picture()->Bitmap()->Canvas(), 0);
}

void TForm1::btnClearClick(ui::TObject* /*Sender*/) {
    lbX->Clear();
    lbY->Clear();
    DrawFigure(img->Picture()->Bitmap()->Canvas(), 0);
}

// Repeats the first point at the end to close the figure: A, B, C becomes A, B, C, A. A later
// click continues from A.
void TForm1::btnConnectClick(ui::TObject* /*Sender*/) {
    lbX->Items()->Add(lbX->Items()->Strings(0));
    lbY->Items()->Add(lbY->Items()->Strings(0));
    DrawFigure(img->Picture()->Bitmap()->Canvas(), 0);
}

// The angle reaches only the drawing; the stored points stay unturned, so repeated scrolling adds
// up no rounding.
void TForm1::ScrollBar1Change(ui::TObject* /*Sender*/) {
    Edit1->SetText(IntToStr(ScrollBar1->Position()));
    DrawFigure(img->Picture()->Bitmap()->Canvas(), ScrollBar1->Position());
}

void TForm1::DrawFigure(ui::TCanvas* canvas, int angle) {
    canvas->FillRect(ui::Rect(0, 0, img->Width(), img->Height()));
    // Checked after the wipe, so cleared lists leave a blank canvas, and before row 0 is read.
    if (lbX->Items()->Count() < 2) {
        return;
    }
    // The items are read where the lists keep them, as views, and converted from there: no text
    // is copied on the way.
    const ui::TStrings& xs = *lbX->Items();
    const ui::TStrings& ys = *lbY->Items();
    const TPoint centre(CenterX, CenterY);
    const int y0 = StrToInt(ys.View(0));
    const int x0 = StrToInt(xs.View(0));
    const TPoint first = TurnPoint(angle, TPoint(x0, y0), centre);
    canvas->MoveTo(first.x, first.y);
    // Bounded by lbX alone, so it relies on lbY being as long.
    for (int i = 1; i < xs.Count(); ++i) {
        const int y = StrToInt(ys.View(i));
        const int x = StrToInt(xs.View(i));
        const TPoint next = TurnPoint(angle, TPoint(x, y), centre);
        canvas->LineTo(next.x, next.y);
    }
}
