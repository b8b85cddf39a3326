// Writes an XPM picture as a 16-colour Windows icon:
//
//     make_ico INPUT.xpm OUTPUT.ico
#include "IconFormats.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

// Exits with 2 for a wrong call and 1 for a failed read, conversion or write, so a build step can
// stop on it.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s INPUT.xpm OUTPUT.ico\n", argv[0]);
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    if (!input) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << input.rdbuf();

    std::vector<std::uint8_t> icon;
    try {
        icon = icon::WriteIco(icon::ReadXpm(text.str()));
    } catch (const icon::FormatError& error) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], error.what());
        return 1;
    }
    // Opened only after the conversion succeeded, since truncating earlier would destroy an
    // existing icon when the picture is refused.
    std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
    output.write(reinterpret_cast<const char*>(icon.data()),
                 static_cast<std::streamsize>(icon.size()));
    // Flushing brings out errors of buffered writes; a failed open shows here too.
    if (!output.flush()) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
