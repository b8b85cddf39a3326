#include "Text.h"

#include <charconv>
#include <limits>

namespace ui {

String IntToStr(int value) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return String(buffer, result.ptr);
}

int StrToIntChecked(std::string_view text) {
    // from_chars takes exactly "-?[0-9]+" for base 10 and reports overflow, which is the
    // accepted form here; it must also consume the whole text, and reads nothing beyond it, so a
    // view into a longer buffer converts only its own characters.
    const char* first = text.data();
    const char* last = first + text.size();
    int value = 0;
    const auto result = std::from_chars(first, last, value);
    if (result.ec != std::errc() || result.ptr != last) {
        throw EConvertError("'" + String(text) + "' is not a valid integer value");
    }
    return value;
}

} // namespace ui
