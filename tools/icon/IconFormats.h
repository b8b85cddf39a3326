// Reading an XPM picture and writing it as a Windows icon: one image, 16 colours (4 bits a pixel),
// with the AND mask that makes XPM's `None` pixels transparent. Plain C++, so it builds for the
// build machine whatever the target is.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace icon {

// Raised for a picture that cannot be read or cannot become a 16-colour icon.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A picture as an index per pixel into its colours, rows from the top.
struct IndexedPicture {
    static constexpr int kTransparent = -1;

    int width = 0;
    int height = 0;
    // 0xRRGGBB, in the order the picture defines them.
    std::vector<std::uint32_t> colours;
    // width × height indices into `colours`, or kTransparent.
    std::vector<int> pixels;

    int At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// The pixels of an XPM file's text (the C array form): its colours given as #RRGGBB or None.
IndexedPicture ReadXpm(std::string_view text);

// The .ico file of one image of the picture, 4 bits a pixel. The picture may have at most 16
// colours; a transparent pixel takes black's entry with its mask bit set, so black is added when
// the picture has transparent pixels and no black of its own.
std::vector<std::uint8_t> WriteIco(const IndexedPicture& picture);

} // namespace icon
