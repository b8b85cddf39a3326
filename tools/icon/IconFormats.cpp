/*
 * Turns the text of an XPM picture into an indexed picture, and such a picture into the bytes of a
 * one-image icon file. ReadXpm pulls the string literals out of the C source and reads the sizes,
 * the colours and the pixel rows from them in that order. WriteIco fits the colours into a
 * 16-entry palette, works out the sizes the headers must state, and then emits headers, palette,
 * colour bitmap and mask in file order through ByteWriter. Input that breaks a rule ends in a
 * FormatError, so a caller gets a whole result or none.
 */
#include "IconFormats.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <sstream>
#include <string>

namespace icon {

namespace {

// An XPM file is C source: its content is the string literals, in order; comments and the rest
// of the C around them carry nothing.
std::vector<std::string> StringLiterals(std::string_view text) {
    std::vector<std::string> literals;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text.compare(at, 2, "/*") == 0) {
            const std::size_t end = text.find("*/", at + 2);
            if (end == std::string_view::npos) {
                throw FormatError("unterminated comment");
            }
            at = end + 2;
        } else if (text.compare(at, 2, "//") == 0) {
            // With no newline left, find gives npos, which min turns into the end of the text, and
            // the loop ends.
            at = std::min(text.find('\n', at), text.size());
        } else if (text[at] == '"') {
            std::string literal;
            ++at;
            while (at < text.size() && text[at] != '"' && text[at] != '\n') {
                // The backslash is dropped and the character after it is taken as it is, so \"
                // adds a quote to the literal instead of ending it.
                if (text[at] == '\\' && at + 1 < text.size()) {
                    ++at;
                }
                literal += text[at++];
            }
            if (at == text.size() || text[at] != '"') {
                throw FormatError("unterminated string");
            }
            ++at;
            literals.push_back(std::move(literal));
        } else {
            ++at;
        }
    }
    return literals;
}

std::vector<std::string> Words(std::string_view text) {
    std::istringstream stream{std::string(text)};
    std::vector<std::string> words;
    for (std::string word; stream >> word;) {
        words.push_back(word);
    }
    return words;
}

// The number must fill the word: "12px" stops at the p and is refused, as is a value too large for
// int. A negative number passes, so callers check the range.
int WholeNumber(const std::string& word, const char* what) {
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size()) {
        throw FormatError(std::string("the ") + what + " '" + word + "' is not a whole number");
    }
    return value;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // Given both ends, std::equal also compares the lengths, so a prefix does not match. The casts
    // are needed because tolower is undefined for negative char values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// A colour as "#RRGGBB", or kTransparent for "None".
int ColourIndex(const std::string& value, std::vector<std::uint32_t>& colours) {
    if (EqualsIgnoringCase(value, "None")) {
        return IndexedPicture::kTransparent;
    }
    auto isHexDigit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    if (value.size() != 7 || value[0] != '#' ||
        !std::all_of(value.begin() + 1, value.end(), isHexDigit)) {
        throw FormatError("the colour '" + value + "' is neither #RRGGBB nor None");
    }
    std::uint32_t rgb = 0;
    // The result needs no check: the six digits were tested above and fit in 32 bits. "#FF8000"
    // gives 0xFF8000.
    std::from_chars(value.data() + 1, value.data() + value.size(), rgb, 16);
    // Keys of one colour share its entry, so that only distinct colours count.
    const auto found = std::find(colours.begin(), colours.end(), rgb);
    if (found != colours.end()) {
        return static_cast<int>(found - colours.begin());
    }
    colours.push_back(rgb);
    return static_cast<int>(colours.size() - 1);
}

constexpr int kMaxSide = 256;
// More colour definitions than a picture of the largest size could use are a broken file.
constexpr int kMaxColourLines = kMaxSide * kMaxSide;
// The number of values a 4-bit pixel can hold.
constexpr int kMaxPaletteSize = 16;
constexpr std::uint32_t kBlack = 0x000000;

// Collects the file's bytes, low byte first whatever the host's byte order: U16(0x0128) adds 28
// 01. U8 keeps only the low eight bits of its value.
class ByteWriter {
public:
    void U8(unsigned value) { bytes_.push_back(static_cast<std::uint8_t>(value)); }
    void U16(unsigned value) {
        U8(value & 0xFF);
        U8(value >> 8 & 0xFF);
    }
    void U32(std::uint32_t value) {
        U16(value & 0xFFFF);
        U16(value >> 16);
    }
    // Moves the bytes out instead of copying them, so this is the last call on a writer.
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace

// Literal 0 holds the values, literals 1 to colourCount the colours, and the next height literals
// the rows from the top. Every index stored in pixels is kTransparent or a valid place in colours,
// which WriteIco relies on.
IndexedPicture ReadXpm(std::string_view text) {
    const std::vector<std::string> literals = StringLiterals(text);
    if (literals.empty()) {
        throw FormatError("no XPM values line");
    }
    const std::vector<std::string> values = Words(literals[0]);
    if (values.size() < 4) {
        throw FormatError("the values line '" + literals[0] + "' has fewer than four numbers");
    }
    IndexedPicture picture;
    picture.width = WholeNumber(values[0], "width");
    picture.height = WholeNumber(values[1], "height");
    const int colourCount = WholeNumber(values[2], "number of colours");
    const int keyLength = WholeNumber(values[3], "characters per pixel");
    if (picture.width < 1 || picture.width > kMaxSide || picture.height < 1 ||
        picture.height > kMaxSide) {
        throw FormatError("the picture is " + values[0] + " x " + values[1] +
                          "; an icon is 1 to 256 pixels a side");
    }
    if (colourCount < 1 || colourCount > kMaxColourLines || keyLength < 1 || keyLength > 4) {
        throw FormatError("the values line '" + literals[0] + "' is out of range");
    }
    // Must follow the range checks: they keep this sum to at most 1 + 65536 + 256, so it cannot
    // overflow. Literals beyond the announced ones are ignored.
    if (literals.size() < static_cast<std::size_t>(1 + colourCount + picture.height)) {
        throw FormatError("fewer colour and pixel lines than the values line announces");
    }

    // The transparent comparator std::less<> lets find take a string_view, so no string is built
    // for each pixel.
    std::map<std::string, int, std::less<>> indexOfKey;
    for (int i = 1; i <= colourCount; ++i) {
        const std::string& line = literals[static_cast<std::size_t>(i)];
        if (line.size() < static_cast<std::size_t>(keyLength)) {
            throw FormatError("the colour line '" + line + "' is shorter than its key");
        }
        // The key is cut off by its length before the split, since it may itself be a space or the
        // letter c. With one character per pixel, "c c #FF0000" has the key "c" and the words "c"
        // and "#FF0000".
        const std::vector<std::string> words = Words(std::string_view(line).substr(keyLength));
        // Pairs of context and value; the colour context "c" is the one a screen shows.
        const auto context = std::find(words.begin(), words.end(), "c");
        if (context == words.end() || context + 1 == words.end()) {
            throw FormatError("the colour line '" + line + "' has no colour (c) value");
        }
        // The colour is added even if no pixel uses it, so it still counts towards the 16 that
        // WriteIco allows.
        const int index = ColourIndex(*(context + 1), picture.colours);
        if (!indexOfKey.emplace(line.substr(0, keyLength), index).second) {
            throw FormatError("the key of '" + line + "' is defined twice");
        }
    }

    picture.pixels.reserve(static_cast<std::size_t>(picture.width * picture.height));
    for (int y = 0; y < picture.height; ++y) {
        const std::string_view row = literals[static_cast<std::size_t>(1 + colourCount + y)];
        // The length is in characters, not pixels: 32 pixels with 2-character keys need 64. An
        // exact match keeps the substr calls below inside the row.
        if (row.size() != static_cast<std::size_t>(picture.width * keyLength)) {
            throw FormatError("pixel row " + std::to_string(y) + " is not " +
                              std::to_string(picture.width) + " pixels long");
        }
        for (int x = 0; x < picture.width; ++x) {
            const std::string_view key = row.substr(static_cast<std::size_t>(x * keyLength),
                                                    static_cast<std::size_t>(keyLength));
            const auto found = indexOfKey.find(key);
            if (found == indexOfKey.end()) {
                throw FormatError("pixel row " + std::to_string(y) + " uses the undefined key '" +
                                  std::string(key) + "'");
            }
            picture.pixels.push_back(found->second);
        }
    }
    return picture;
}

std::vector<std::uint8_t> WriteIco(const IndexedPicture& picture) {
    const int width = picture.width;
    const int height = picture.height;
    // The sides are tested first, so the product cannot overflow. The count matters because At
    // does not check its bounds.
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide ||
        picture.pixels.size() != static_cast<std::size_t>(width * height)) {
        throw FormatError("an icon is 1 to 256 pixels a side, with one index a pixel");
    }

    std::vector<std::uint32_t> palette = picture.colours;
    // The screen under a transparent pixel shows through when its colour is black: the screen is
    // ANDed with the mask (all ones there), then XORed with the colour (all zeros).
    int transparentIndex = 0;
    if (std::find(picture.pixels.begin(), picture.pixels.end(), IndexedPicture::kTransparent) !=
        picture.pixels.end()) {
        const auto black = std::find(palette.begin(), palette.end(), kBlack);
        // If black is missing, this is the palette's size, which is the place push_back then gives
        // it: with three other colours, black becomes index 3. It is taken before push_back, which
        // may invalidate the iterator.
        transparentIndex = static_cast<int>(black - palette.begin());
        if (black == palette.end()) {
            palette.push_back(kBlack);
        }
    }
    // Checked after black is added: 16 colours without black pass if the picture is opaque, but
    // make 17 with a transparent pixel. Passing also means that each palette index fits in a
    // nibble.
    if (palette.size() > static_cast<std::size_t>(kMaxPaletteSize)) {
        throw FormatError("the picture has " + std::to_string(palette.size()) +
                          " colours (black for transparency included); a 16-colour icon has 16");
    }

    // Rows of the colour and mask bitmaps are padded to whole 32-bit words.
    const std::uint32_t colourRow = (static_cast<std::uint32_t>(width) * 4 + 31) / 32 * 4;
    // One bit a pixel here against four above: a width of 33 gives 8 bytes for a mask row and 20
    // for a colour row.
    const std::uint32_t maskRow = (static_cast<std::uint32_t>(width) + 31) / 32 * 4;
    constexpr std::uint32_t kHeaderSize = 6;
    constexpr std::uint32_t kEntrySize = 16;
    constexpr std::uint32_t kInfoHeaderSize = 40;
    const std::uint32_t bitsSize = (colourRow + maskRow) * static_cast<std::uint32_t>(height);
    // The palette is counted at its full 16 entries of 4 bytes, however few are used. A 32 x 32
    // picture gives 40 + 64 + 640 = 744 bytes.
    const std::uint32_t imageSize = kInfoHeaderSize + kMaxPaletteSize * 4 + bitsSize;

    ByteWriter out;
    // The icon directory: reserved, type 1 (icon), one image.
    out.U16(0);
    out.U16(1);
    out.U16(1);
    // Its one entry; a side of 256 is written as 0.
    out.U8(static_cast<unsigned>(width) & 0xFF);
    out.U8(static_cast<unsigned>(height) & 0xFF);
    out.U8(kMaxPaletteSize);
    out.U8(0);
    out.U16(1);
    out.U16(4);
    out.U32(imageSize);
    // The offset of the image from the start of the file: 22, right behind the directory and its
    // one entry.
    out.U32(kHeaderSize + kEntrySize);

    // The image: a bitmap info header whose height counts the colour and the mask bitmap.
    out.U32(kInfoHeaderSize);
    out.U32(static_cast<std::uint32_t>(width));
    out.U32(static_cast<std::uint32_t>(2 * height));
    out.U16(1);
    out.U16(4);
    out.U32(0); // uncompressed
    out.U32(bitsSize);
    out.U32(0);
    out.U32(0);
    out.U32(0); // all 16 palette entries
    out.U32(0);
    // Writes all 16 entries, filling up with black, because imageSize and the header count on
    // them.
    for (int i = 0; i < kMaxPaletteSize; ++i) {
        const std::uint32_t rgb =
            i < static_cast<int>(palette.size()) ? palette[static_cast<std::size_t>(i)] : kBlack;
        // An entry is stored as blue, green, red and a zero byte, so 0xFF8000 becomes 00 80 FF 00.
        out.U8(rgb & 0xFF);
        out.U8(rgb >> 8 & 0xFF);
        out.U8(rgb >> 16 & 0xFF);
        out.U8(0);
    }

    // Both bitmaps run from the bottom row up; the leftmost pixel is a byte's high nibble or bit.
    auto colourIndex = [&](int x, int y) {
        const int index = picture.At(x, y);
        return static_cast<unsigned>(index == IndexedPicture::kTransparent ? transparentIndex
                                                                           : index);
    };
    for (int y = height - 1; y >= 0; --y) {
        for (std::uint32_t byte = 0; byte < colourRow; ++byte) {
            const int x = static_cast<int>(byte * 2);
            // Positions past the width are padding and give 0. At width 5 a row has 4 bytes: the
            // third holds pixel 4 and an empty low nibble, the fourth is all padding.
            const unsigned high = x < width ? colourIndex(x, y) : 0;
            const unsigned low = x + 1 < width ? colourIndex(x + 1, y) : 0;
            out.U8(high << 4 | low);
        }
    }
    for (int y = height - 1; y >= 0; --y) {
        for (std::uint32_t byte = 0; byte < maskRow; ++byte) {
            unsigned bits = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = static_cast<int>(byte * 8) + bit;
                if (x < width && picture.At(x, y) == IndexedPicture::kTransparent) {
                    // Pixel 10 is bit 2 of byte 1 and sets 0x20. Opaque pixels and padding leave
                    // their bits clear.
                    bits |= 0x80U >> bit;
                }
            }
            out.U8(bits);
        }
    }
    return out.Take();
}

} // namespace icon
