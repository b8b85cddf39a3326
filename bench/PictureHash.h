// One hash for a picture, whether read from a bitmap in the program or from the screen.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bench {

constexpr std::uint64_t EmptyPictureHash = 14695981039346656037ull;

// FNV-1a, continued from `hash` over `count` pixels, each by its 0xRRGGBB colour (a top byte is
// ignored). A picture is hashed row by row from its top-left pixel.
inline std::uint64_t HashPixels(std::uint64_t hash, const std::uint32_t* pixels,
                                std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        hash = (hash ^ (pixels[i] & 0xFFFFFFu)) * 1099511628211ull;
    }
    return hash;
}

} // namespace bench
