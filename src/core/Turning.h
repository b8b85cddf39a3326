// Turning a point about a centre through its polar form, in whole degrees and whole pixels.
#pragma once

#include "Geometry.h"

namespace core {

// Turns `point` about `centre` by `angle` whole degrees and returns the turned point on the
// integer grid. Pure: the same arguments give the same point on every target.
Point TurnPoint(int angle, Point point, Point centre);

} // namespace core
