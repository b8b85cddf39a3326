// Pixels as text, so that a test can spell out the picture it expects: one row per line, '.' for
// white, '#' for black and '?' for anything else.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace picture_text {

constexpr std::uint32_t White = 0xFFFFFFFF;
constexpr std::uint32_t Black = 0xFF000000;

// The region's pixels, pixelAt(x, y) giving each as 0xAARRGGBB.
template <typename PixelAt>
std::string Of(PixelAt pixelAt, int left, int top, int width, int height) {
    std::string text;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            const std::uint32_t pixel = pixelAt(x, y);
            text += pixel == White ? '.' : pixel == Black ? '#' : '?';
        }
        text += '\n';
    }
    return text;
}

inline std::string Rows(std::initializer_list<std::string_view> rows) {
    std::string text;
    for (std::string_view row : rows) {
        text.append(row);
        text += '\n';
    }
    return text;
}

} // namespace picture_text
