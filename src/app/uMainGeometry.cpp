// The turning arithmetic lives in the core, where every target builds and tests it.
#include "uMain.h"

#include "Turning.h"

ui::TPoint TurnPoint(int angle, ui::TPoint point, ui::TPoint centre) {
    return core::TurnPoint(angle, point, centre);
}
