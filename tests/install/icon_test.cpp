// The icon writer, checked by reading what it writes back with a reader of its own: the icon
// directory, its one entry, the bitmap header, the 16-colour palette, every pixel's colour and
// the mask. MAINICON goes through the real tool, and Qt's XPM reader says what its pixels are.
#include "IconFormats.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

// An icon file as Windows reads one: little-endian fields at fixed places.
struct DecodedIcon {
    // The first six values come from the icon directory, the entry fields from the one entry after
    // it, and the rest from the bitmap header that the entry points to. All start at zero, so what
    // Decode does not reach reads as absent.
    unsigned reserved = 0, type = 0, count = 0;
    unsigned entryWidth = 0, entryHeight = 0, entryColours = 0, entryReserved = 0;
    unsigned entryPlanes = 0, entryBits = 0;
    std::uint32_t entryBytes = 0, entryOffset = 0;
    std::uint32_t headerSize = 0, compression = 0, coloursUsed = 0;
    std::int32_t width = 0, height = 0;
    unsigned planes = 0, bits = 0;
    // Stays empty, as does pixels, when Decode finds a header whose pixels it cannot read.
    std::vector<std::uint32_t> palette; // 0xRRGGBB
    // Per pixel, rows from the top: its colour, or nothing where the mask lets the screen show.
    std::vector<std::optional<std::uint32_t>> pixels;
};

// The bounds-checked at() makes a file that is cut short throw and fail the test instead of
// reading past the end. The shift binds tighter than the or, so the bytes 28 00 (hex) give 40.
unsigned U16(const Bytes& bytes, std::size_t at) {
    return static_cast<unsigned>(bytes.at(at) | bytes.at(at + 1) << 8);
}
// The upper half is widened to an unsigned 32-bit value before the shift, so a set top bit cannot
// overflow a signed int.
std::uint32_t U32(const Bytes& bytes, std::size_t at) {
    return U16(bytes, at) | static_cast<std::uint32_t>(U16(bytes, at + 2)) << 16;
}

// Follows the file's own offsets and sizes rather than the expected ones, and leaves it to
// ExpectOneFourBitImage to judge them. Only the layout needed to find the pixels is checked here.
DecodedIcon Decode(const Bytes& file) {
    DecodedIcon icon;
    icon.reserved = U16(file, 0);
    icon.type = U16(file, 2);
    icon.count = U16(file, 4);
    icon.entryWidth = file.at(6);
    icon.entryHeight = file.at(7);
    icon.entryColours = file.at(8);
    icon.entryReserved = file.at(9);
    icon.entryPlanes = U16(file, 10);
    icon.entryBits = U16(file, 12);
    icon.entryBytes = U32(file, 14);
    icon.entryOffset = U32(file, 18);

    // Every later position counts from here, where the entry says the image begins.
    const std::size_t image = icon.entryOffset;
    icon.headerSize = U32(file, image);
    icon.width = static_cast<std::int32_t>(U32(file, image + 4));
    icon.height = static_cast<std::int32_t>(U32(file, image + 8));
    icon.planes = U16(file, image + 12);
    icon.bits = U16(file, image + 14);
    icon.compression = U32(file, image + 16);
    icon.coloursUsed = U32(file, image + 32);
    // The arithmetic below holds only for two pixels a byte and a height that splits evenly into
    // colours and mask. Returning early leaves no pixels, which the caller's pixel count then
    // reports.
    if (icon.bits != 4 || icon.width <= 0 || icon.height <= 0 || icon.height % 2 != 0) {
        return icon;
    }
    // A count of zero in the header means the full palette, 16 entries at 4 bits.
    const std::size_t paletteSize = icon.coloursUsed == 0 ? 16 : icon.coloursUsed;
    const std::size_t paletteAt = image + icon.headerSize;
    for (std::size_t i = 0; i < paletteSize; ++i) {
        const std::size_t at = paletteAt + 4 * i;
        // Each entry is four bytes, stored blue, green, red and one unused; the order is turned
        // round here to give 0xRRGGBB.
        icon.palette.push_back(static_cast<std::uint32_t>(file.at(at + 2)) << 16 |
                               static_cast<std::uint32_t>(file.at(at + 1)) << 8 | file.at(at));
    }
    const auto width = static_cast<std::size_t>(icon.width);
    const auto height = static_cast<std::size_t>(icon.height / 2);
    // Rows of both bitmaps are padded to whole groups of 4 bytes. At width 33 the colours need 132
    // bits, so (132 + 31) / 32 * 4 = 20 bytes, and the mask needs 33 bits, so 8 bytes.
    const std::size_t colourRow = (width * 4 + 31) / 32 * 4;
    const std::size_t maskRow = (width + 31) / 32 * 4;
    const std::size_t colourAt = paletteAt + 4 * paletteSize;
    // For a 32 by 32 image with 16 entries the colours start at 22 + 40 + 64 = 126, take 16 * 32 =
    // 512 bytes, and the mask starts at 638.
    const std::size_t maskAt = colourAt + colourRow * height;
    for (std::size_t y = 0; y < height; ++y) {
        // The bitmap stores its bottom row first, while pixels is filled from the top.
        const std::size_t row = height - 1 - y;
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t pair = file.at(colourAt + row * colourRow + x / 2);
            // The left pixel of each pair sits in the high four bits, the right one in the low
            // four.
            const unsigned index = x % 2 == 0 ? pair >> 4 : pair & 0x0F;
            // The leftmost of eight pixels is the highest bit: x = 10 reads byte 1 of the row,
            // shifted right by 5.
            const bool masked = (file.at(maskAt + row * maskRow + x / 8) >> (7 - x % 8) & 1) != 0;
            // An index beyond the stored palette throws here, so a palette shorter than 16 entries
            // must still cover every index in use.
            const std::uint32_t colour = icon.palette.at(index);
            // A masked pixel shows the screen only where its colour adds nothing to it.
            icon.pixels.push_back(masked && colour == 0 ? std::nullopt
                                                        : std::optional<std::uint32_t>(colour));
        }
    }
    // Also catches missing padding after the last mask row, which no pixel read would touch.
    EXPECT_EQ(maskAt + maskRow * height, file.size()) << "bytes after the mask";
    return icon;
}

// These checks do not stop the test, so one run reports every wrong field. A caller must therefore
// assert the pixel count itself before indexing pixels.
void ExpectOneFourBitImage(const DecodedIcon& icon, std::size_t fileSize, int width, int height) {
    EXPECT_EQ(icon.reserved, 0U);
    EXPECT_EQ(icon.type, 1U) << "not an icon";
    EXPECT_EQ(icon.count, 1U);
    // The entry has one byte for each side, so 256 is stored as 0; 32 stays 32.
    EXPECT_EQ(icon.entryWidth, static_cast<unsigned>(width % 256));
    EXPECT_EQ(icon.entryHeight, static_cast<unsigned>(height % 256));
    EXPECT_EQ(icon.entryColours, 16U);
    EXPECT_EQ(icon.entryReserved, 0U);
    EXPECT_EQ(icon.entryPlanes, 1U);
    EXPECT_EQ(icon.entryBits, 4U);
    // The directory takes 6 bytes and its single entry 16, so the image follows at 22.
    EXPECT_EQ(icon.entryOffset, 6U + 16U);
    EXPECT_EQ(icon.entryBytes, fileSize - icon.entryOffset);
    EXPECT_EQ(icon.headerSize, 40U);
    EXPECT_EQ(icon.width, width);
    EXPECT_EQ(icon.height, 2 * height) << "the height counts the colours and the mask";
    EXPECT_EQ(icon.planes, 1U);
    EXPECT_EQ(icon.bits, 4U);
    EXPECT_EQ(icon.compression, 0U);
    // Fewer entries are accepted, since the header may state a smaller count.
    EXPECT_LE(icon.palette.size(), 16U);
    EXPECT_EQ(icon.pixels.size(), static_cast<std::size_t>(width * height));
}

// A file that cannot be opened gives no bytes, and Decode then throws on its first read.
Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The process id in the file name keeps test runs going on at the same time apart.
TEST(MainIcon, IsOne32By32SixteenColourImageWithTheXpmPixels) {
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("MAINICON-" + std::to_string(getpid()) + ".ico");
    const std::string command =
        std::string("'") + MAKE_ICO_PATH + "' '" + MAINICON_XPM + "' '" + out.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Bytes file = ReadFile(out);
    // Removed before any check, so a failing one leaves no file behind.
    std::filesystem::remove(out);

    const DecodedIcon icon = Decode(file);
    ExpectOneFourBitImage(icon, file.size(), 32, 32);
    const QImage reference =
        QImage(QStringLiteral(MAINICON_XPM)).convertToFormat(QImage::Format_ARGB32);
    // A picture Qt could not load has size 0 by 0 and stops the test here, before its pixels are
    // read.
    ASSERT_EQ(reference.size(), QSize(32, 32));
    ASSERT_EQ(icon.pixels.size(), 32U * 32U);
    // Mismatches are counted and reported once, rather than in up to 1024 separate messages.
    int wrongPixels = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QRgb expected = reference.pixel(x, y);
            const auto& actual = icon.pixels[static_cast<std::size_t>(y * 32 + x)];
            if (qAlpha(expected) == 0) {
                // The bool adds one when the icon paints a pixel that the picture leaves
                // transparent.
                wrongPixels += actual.has_value();
            } else {
                // The mask drops the alpha byte. An empty optional differs from every colour, so a
                // hole in an opaque place counts too.
                wrongPixels += actual != (expected & 0xFFFFFF);
            }
        }
    }
    EXPECT_EQ(wrongPixels, 0);
}

// Small pictures with what MAINICON lacks: transparency, keys of two characters, rows that need
// padding, colours defined twice. `expected` gives each pixel by one character of `colours`;
// a space is transparent.
struct Fixture {
    const char* name;
    const char* xpm;
    int width;
    int height;
    std::vector<std::string> expected;
    std::map<char, std::uint32_t> colours;
    // How many entries at the start of the palette must differ from one another, with the black
    // that transparency needs included.
    std::size_t paletteEntriesUsed;
};

// The counts follow from the pictures: red, green and the added black make 3, while black that is
// already present serves transparency too and makes 1. In the last picture p and q are the same
// colour written in different case, so 17 keys give 16 entries.
const Fixture kFixtures[] = {
    {"transparency without black adds black",
     R"(/* XPM */ static char* p[] = { "3 2 3 1", "r c #FF0000", "g c #00ff00", "  c None",
         "r g", " gr" };)",
     3,
     2,
     {"r g", " gr"},
     {{'r', 0xFF0000}, {'g', 0x00FF00}},
     3},
    {"transparency takes black's own entry",
     R"("2 2 2 1", "k c #000000", "- c none", "k-", "-k")",
     2,
     2,
     {"k ", " k"},
     {{'k', 0x000000}},
     1},
    {"keys of two characters, comments between the lines",
     R"("2 1 2 2", /* first */ "aa c #123456", // second
        "ab c #ABCDEF", "abaa")",
     2,
     1,
     {"ba"},
     {{'a', 0x123456}, {'b', 0xABCDEF}},
     2},
    {"a row of 33 pixels pads both bitmaps",
     R"("33 1 2 1", "x c #0000FF", ". c None", "x..............................x.")",
     33,
     1,
     {"x                              x "},
     {{'x', 0x0000FF}},
     2},
    {"one colour under two keys is one entry",
     R"("17 1 17 1", "a c #000000", "b c #000001", "c c #000002", "d c #000003",
        "e c #000004", "f c #000005", "g c #000006", "h c #000007", "i c #000008",
        "j c #000009", "k c #00000A", "l c #00000B", "m c #00000C", "n c #00000D",
        "o c #00000E", "p c #00000F", "q c #00000f", "abcdefghijklmnopq")",
     17,
     1,
     {"abcdefghijklmnopp"},
     {{'a', 0},
      {'b', 1},
      {'c', 2},
      {'d', 3},
      {'e', 4},
      {'f', 5},
      {'g', 6},
      {'h', 7},
      {'i', 8},
      {'j', 9},
      {'k', 10},
      {'l', 11},
      {'m', 12},
      {'n', 13},
      {'o', 14},
      {'p', 15}},
     16},
};

// Calls the reader and writer directly, without the tool, and names the fixture and pixel in each
// failure.
TEST(SmallPictures, ReadBackPixelForPixel) {
    for (const Fixture& fixture : kFixtures) {
        SCOPED_TRACE(fixture.name);
        Bytes file;
        ASSERT_NO_THROW(file = icon::WriteIco(icon::ReadXpm(fixture.xpm)));
        const DecodedIcon icon = Decode(file);
        ExpectOneFourBitImage(icon, file.size(), fixture.width, fixture.height);
        ASSERT_EQ(icon.pixels.size(), static_cast<std::size_t>(fixture.width * fixture.height));
        for (int y = 0; y < fixture.height; ++y) {
            for (int x = 0; x < fixture.width; ++x) {
                SCOPED_TRACE("pixel " + std::to_string(x) + ", " + std::to_string(y));
                const char key =
                    fixture.expected[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
                const auto& actual = icon.pixels[static_cast<std::size_t>(y * fixture.width + x)];
                if (key == ' ') {
                    EXPECT_FALSE(actual.has_value()) << "opaque";
                } else {
                    // An optional without a value equals no colour, so a pixel wrongly left
                    // transparent fails here as well.
                    EXPECT_EQ(actual, fixture.colours.at(key));
                }
            }
        }
        // Distinct entries in use: colours, and black when there is transparency.
        const std::set<std::uint32_t> distinct(icon.palette.begin(),
                                               icon.palette.begin() +
                                                   static_cast<long>(fixture.paletteEntriesUsed));
        // A repeated colour among those first entries makes the set smaller than the count.
        // Entries after them are not looked at.
        EXPECT_EQ(distinct.size(), fixture.paletteEntriesUsed);
    }
}

// Either step, reading or writing, may be the one that refuses; a case fails if nothing is thrown
// or if the exception is of an unrelated type.
TEST(BadPictures, AreRefusedWithAReason) {
    // Each picture is meant to break one rule. The last two exceed what four bits can number:
    // seventeen colours outright, and sixteen without black, where transparency would need black
    // as a seventeenth.
    const struct {
        const char* name;
        const char* xpm;
    } cases[] = {
        {"no strings", "static char* p[] = {};"},
        {"short values line", R"("2 2 1")"},
        {"width not a number", R"("2x 1 1 1", "a c #000000", "aa")"},
        {"width zero", R"("0 1 1 1", "a c #000000", "")"},
        {"wider than an icon can be", R"("257 1 1 1", "a c #000000", "a")"},
        {"more colour lines than numbers go", R"("1 1 2147483647 1", "a c #000000", "a")"},
        {"missing pixel row", R"("1 2 1 1", "a c #000000", "a")"},
        {"missing colour line", R"("1 1 2 1", "a c #000000", "a")"},
        {"row too short", R"("2 1 1 1", "a c #000000", "a")"},
        {"row too long", R"("2 1 1 1", "a c #000000", "aaa")"},
        {"undefined key", R"("2 1 1 1", "a c #000000", "ab")"},
        {"key defined twice", R"("1 1 2 1", "a c #000000", "a c #FFFFFF", "a")"},
        {"named colour", R"("1 1 1 1", "a c red", "a")"},
        {"short hex colour", R"("1 1 1 1", "a c #FFF", "a")"},
        {"no colour context", R"("1 1 1 1", "a m #000000", "a")"},
        {"unterminated string", R"("1 1 1 1", "a c #000000", "a)"},
        {"unterminated comment", R"("1 1 1 1", /* "a c #000000", "a")"},
        {"seventeen colours",
         R"("17 1 17 1", "a c #000000", "b c #000001", "c c #000002", "d c #000003",
            "e c #000004", "f c #000005", "g c #000006", "h c #000007", "i c #000008",
            "j c #000009", "k c #00000A", "l c #00000B", "m c #00000C", "n c #00000D",
            "o c #00000E", "p c #00000F", "q c #000010", "abcdefghijklmnopq")"},
        {"sixteen colours and transparency without black",
         R"("17 1 17 1", "a c #000011", "b c #000001", "c c #000002", "d c #000003",
            "e c #000004", "f c #000005", "g c #000006", "h c #000007", "i c #000008",
            "j c #000009", "k c #00000A", "l c #00000B", "m c #00000C", "n c #00000D",
            "o c #00000E", "p c #00000F", "q c None", "abcdefghijklmnopq")"},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.name);
        EXPECT_THROW(icon::WriteIco(icon::ReadXpm(bad.xpm)), icon::FormatError);
    }
}

// Runs the real tool on a path expected not to exist, with its error output discarded.
TEST(MakeIco, FailsWithoutWritingForAnUnreadableInput) {
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("missing-" + std::to_string(getpid()) + ".ico");
    const std::string command =
        std::string("'") + MAKE_ICO_PATH + "' /nonexistent.xpm '" + out.string() + "' 2>/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
    // A failed run must not leave even an empty icon file, which a later step could take for a
    // finished one.
    EXPECT_FALSE(std::filesystem::exists(out));
}

} // namespace
