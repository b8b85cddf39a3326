// The main window unit: the turning arithmetic and the window that draws with it.
#pragma once

#include "Types.h"

// Turns `point` about `centre` by `angle` whole degrees through its polar form, on the whole-pixel
// grid. Pure; the same arguments always give the same point.
vcl::TPoint TurnPoint(int angle, vcl::TPoint point, vcl::TPoint centre);
