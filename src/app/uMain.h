// The main window unit: the turning arithmetic and the window that draws with it.
#pragma once

#include "BasicControls.h"
#include "Canvas.h"
#include "Component.h"
#include "Form.h"
#include "Image.h"
#include "Panel.h"
#include "Turning.h"
#include "Types.h"

// Turns `point` about `centre` by `angle` whole degrees through its polar form, on the whole-pixel
// grid. Pure; the same arguments always give the same point. It is the core's own inline function,
// so that DrawFigure's loop turns each point without a call.
using core::TurnPoint;

// The program's window. The points live in the two list boxes only, as decimal text; the figure is
// redrawn from them after every change.
class TForm1 : public ui::TForm {
public: // Components, bound from the layout by name.
    ui::TPanel* Panel1 = nullptr;
    ui::TScrollBar* ScrollBar1 = nullptr;
    ui::TPanel* pnlMain = nullptr;
    ui::TPanel* Panel3 = nullptr;
    ui::TPanel* Panel4 = nullptr;
    ui::TListBox* lbY = nullptr;
    ui::TListBox* lbX = nullptr;
    ui::TPanel* Panel2 = nullptr;
    ui::TPanel* Panel5 = nullptr;
    ui::TImage* img = nullptr;
    ui::TButton* btnClear = nullptr;
    ui::TButton* btnConnect = nullptr;
    ui::TEdit* Edit1 = nullptr;

    // Handlers, named in the layout.
    void FormCreate(ui::TObject* Sender);
    void imgMouseUp(ui::TObject* Sender, ui::TMouseButton Button, ui::TShiftState Shift, int X,
                    int Y);
    void btnClearClick(ui::TObject* Sender);
    void btnConnectClick(ui::TObject* Sender);
    void ScrollBar1Change(ui::TObject* Sender);

public:
    // The turning centre: half the surface's size, fixed by FormCreate.
    int CenterX = 0;
    int CenterY = 0;

    explicit TForm1(ui::TComponent* Owner);
    // Clears the image's area and draws the open polyline through the points, each turned by
    // angle about the centre.
    void DrawFigure(ui::TCanvas* canvas, int angle);
};

extern TForm1* Form1;
