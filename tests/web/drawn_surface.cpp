// Writes the drawing surface the program's own turning and canvas draw for a figure, at each of
// the given angles, for the page's tests to hold the canvas to:
//
//     drawn_surface FOLDER X,Y X,Y ... -- ANGLE ANGLE ...
//
// writes FOLDER/surface-ANGLE.rgba (the surface's pixels as a canvas gives them: R, G, B, 255,
// row by row) and prints one line an angle: the angle and the FNV-1a digest of those bytes.
#include "DrawnSurface.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER X,Y ... -- ANGLE ...\n", argv[0]);
        return 2;
    }
    std::vector<e2e::ImagePoint> points;
    int i = 2;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        e2e::ImagePoint point{};
        if (std::sscanf(argv[i], "%d,%d", &point.x, &point.y) != 2) {
            std::fprintf(stderr, "%s: '%s' is not X,Y\n", argv[0], argv[i]);
            return 2;
        }
        points.push_back(point);
    }
    for (++i; i < argc; ++i) {
        const int angle = std::stoi(argv[i]);
        std::vector<unsigned char> bytes;
        for (const std::uint32_t pixel : e2e::DrawnSurface(points, angle)) {
            bytes.insert(bytes.end(), {static_cast<unsigned char>(pixel >> 16),
                                       static_cast<unsigned char>(pixel >> 8),
                                       static_cast<unsigned char>(pixel), 0xFF});
        }
        std::uint64_t digest = 0xcbf29ce484222325u;
        for (const unsigned char byte : bytes) {
            digest = (digest ^ byte) * 0x100000001b3u;
        }
        const std::string path = std::string(argv[1]) + "/surface-" + argv[i] + ".rgba";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
            std::fclose(file) != 0) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
            return 1;
        }
        std::printf("%d %016" PRIx64 "\n", angle, digest);
    }
    return 0;
}
