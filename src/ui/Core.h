// Text type, the exception root and the integer/text conversions.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace ui {

// Text is UTF-8 throughout the layer.
using String = std::string;

// Root of the layer's exception hierarchy. Event dispatch shows its message in the error box.
class Exception : public std::exception {
public:
    explicit Exception(String message) : message_(std::move(message)) {}
    const String& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    String message_;
};

// A text that is not the decimal form of a 32-bit integer.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Decimal text: an optional minus sign, then digits, no grouping.
String IntToStr(int value);

// The inverse of IntToStr. Anything else, including values outside 32 bits, leading or
// trailing blanks and a plus sign, throws EConvertError naming the text.
int StrToInt(std::string_view text);
// The same for a whole String or a literal; both forms exist so that neither call is ambiguous.
inline int StrToInt(const String& text) {
    return StrToInt(std::string_view(text));
}
inline int StrToInt(const char* text) {
    return StrToInt(std::string_view(text));
}

} // namespace ui
