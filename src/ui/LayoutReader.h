// Reading a form's layout: the text that lists its controls, their nesting and their settings.
//
// The text is one block per control, nested as the controls are:
//
//     # a comment runs to the end of the line
//     TMyForm MyForm {
//         caption: "Main";
//         bounds: 10 10 400 300;
//         TButton Button1 {
//             bounds: 8 8 75 25;
//             on-click: Button1Click;
//         }
//     }
//
// A block opens with the class and the name of its control. Inside are settings, each a name, a
// colon, its values (numbers, quoted texts with \" and \\, or words) and a semicolon, and the
// blocks of the controls it holds. Later controls in a block come later in the layout order.
#pragma once

#include "Core.h"

#include <functional>

namespace ui {

class TForm;
class TFormBindings;

// A layout that cannot be read or does not fit its form. The message names the line and the
// class, setting, component or handler at fault.
class ELayoutError : public Exception {
public:
    using Exception::Exception;
};

// Where forms find their layout text by class name. The default reads the resource
// "<class name>.layout" compiled into the program. Returns the source replaced; an empty one
// brings the default back.
using TLayoutSource = std::function<String(const String& className)>;
TLayoutSource SetLayoutSource(TLayoutSource source);

// The layout text of a class from the current source; ELayoutError when there is none.
String LayoutText(const String& className);

// Builds the controls of text on form, owned by it, sets them up, binds the form's fields and
// handlers by name and docks the controls. The outermost block stands for the form itself and
// must name the class of bindings.
void ReadLayout(TForm& form, const String& text, const TFormBindings& bindings);

} // namespace ui
