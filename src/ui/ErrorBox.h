// The error box: stop icon, caption, text and an OK button.
#pragma once

#include "Text.h"

#include <functional>

namespace ui {

class TForm;

// Shows the modal error box: stop icon, caption, text and an OK button. A different handler can
// take its place (to watch it in tests); an empty one brings the real box back. Returns the
// handler replaced.
using TErrorBoxHandler = std::function<void(const String& caption, const String& text)>;
TErrorBoxHandler SetErrorBoxHandler(TErrorBoxHandler handler);
// The box opens over the active window, else over owner while it is shown.
void ShowErrorBox(const String& caption, const String& text, const TForm* owner = nullptr);

// The box's text for an exception's message: a "." added when its last character sorts after
// ".".
String BoxText(const Exception& exception);
// What the box says about a failed allocation. Short enough to need no memory of its own.
String OutOfMemoryText();

} // namespace ui
