// Building a form from its layout (TForm::LoadLayout, defined with the builder): the control
// classes a layout can name, with their settings and events, and where the layout text comes
// from. The text's syntax is LayoutSyntax.h's.
#pragma once

#include "LayoutSyntax.h"

#include <functional>

namespace ui {

// Where forms find their layout text by class name. The default reads the resource
// "<class name>.layout" compiled into the program. Returns the source replaced; an empty one
// brings the default back.
using TLayoutSource = std::function<String(const String& className)>;
TLayoutSource SetLayoutSource(TLayoutSource source);

// The layout text of a class from the current source; ELayoutError when there is none.
String LayoutText(const String& className);

} // namespace ui
