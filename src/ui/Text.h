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

// StrToInt's whole check, for any text.
int StrToIntChecked(std::string_view text);

// The inverse of IntToStr. Anything else, including values outside 32 bits, leading or
// trailing blanks and a plus sign, throws EConvertError naming the text. Inline, as a redraw
// converts every item of both lists: an optional minus and up to nine digits, which cannot
// overflow, are read here, and anything else goes through the whole check.
inline int StrToInt(std::string_view text) {
    const char* first = text.data();
    const char* last = first + text.size();
    const char* digits = first != last && *first == '-' ? first + 1 : first;
    if (digits != last && last - digits <= 9) {
        int magnitude = 0;
        const char* p = digits;
        for (; p != last; ++p) {
            const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
            if (digit > 9) {
                break;
            }
            magnitude = magnitude * 10 + static_cast<int>(digit);
        }
        if (p == last) {
            return digits == first ? magnitude : -magnitude;
        }
    }
    return StrToIntChecked(text);
}
// The same for a whole String or a literal; both forms exist so that neither call is ambiguous.
inline int StrToInt(const String& text) {
    return StrToInt(std::string_view(text));
}
inline int StrToInt(const char* text) {
    return StrToInt(std::string_view(text));
}

} // namespace ui
