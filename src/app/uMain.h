// The main window unit: the turning arithmetic and the window that draws with it.
#pragma once

#include "Controls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Graphics.h"
#include "StdCtrls.h"
#include "Types.h"

// Turns `point` about `centre` by `angle` whole degrees through its polar form, on the whole-pixel
// grid. Pure; the same arguments always give the same point.
vcl::TPoint TurnPoint(int angle, vcl::TPoint point, vcl::TPoint centre);

// The program's window. The points live in the two list boxes only, as decimal text; the figure is
// redrawn from them after every change.
class TForm1 : public vcl::TForm {
public: // Components, bound from the layout by name.
    vcl::TPanel* Panel1 = nullptr;
    vcl::TScrollBar* ScrollBar1 = nullptr;
    vcl::TPanel* pnlMain = nullptr;
    vcl::TPanel* Panel3 = nullptr;
    vcl::TPanel* Panel4 = nullptr;
    vcl::TListBox* lbY = nullptr;
    vcl::TListBox* lbX = nullptr;
    vcl::TPanel* Panel2 = nullptr;
    vcl::TPanel* Panel5 = nullptr;
    vcl::TImage* img = nullptr;
    vcl::TButton* btnClear = nullptr;
    vcl::TButton* btnConnect = nullptr;
    vcl::TEdit* Edit1 = nullptr;

    // Handlers, named in the layout.
    void FormCreate(vcl::TObject* Sender);
    void imgMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X,
                    int Y);
    void btnClearClick(vcl::TObject* Sender);
    void btnConnectClick(vcl::TObject* Sender);
    void ScrollBar1Change(vcl::TObject* Sender);

public:
    // The turning centre: half the surface's size, fixed by FormCreate.
    int CenterX = 0;
    int CenterY = 0;

    explicit TForm1(vcl::TComponent* Owner);
    // Clears the image's area and draws the open polyline through the points, each turned by
    // angle about the centre.
    void DrawFigure(vcl::TCanvas* canvas, int angle);
};

extern TForm1* Form1;
