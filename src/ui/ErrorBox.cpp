#include "ErrorBox.h"

#include "Form.h"
#include "Peers.h"

#include <new>
#include <utility>

namespace ui {

namespace {

TErrorBoxHandler& ErrorBoxHandler() {
    static TErrorBoxHandler handler;
    return handler;
}

} // namespace

String BoxText(const Exception& exception) {
    String text = exception.Message();
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') {
        text += '.';
    }
    return text;
}

String OutOfMemoryText() {
    return BoxText(Exception("Out of memory"));
}

TErrorBoxHandler SetErrorBoxHandler(TErrorBoxHandler handler) {
    return std::exchange(ErrorBoxHandler(), std::move(handler));
}

void ShowErrorBox(const String& caption, const String& text, const TForm* form) {
    // A copy: the handler may replace itself while it runs.
    if (const TErrorBoxHandler handler = ErrorBoxHandler()) {
        handler(caption, text);
        return;
    }
    const backend::FormPeer* owner = form != nullptr ? &form->WindowPeer() : nullptr;
    try {
        backend::ShowMessageBox(owner, caption, text);
    } catch (const std::bad_alloc&) {
        // Memory ran out making the box: that is what the box says instead, shown from what the
        // backend set aside for it at the start.
        backend::ShowMessageBox(owner, caption, OutOfMemoryText());
    }
}

} // namespace ui
