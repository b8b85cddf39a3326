// Digests of turned points, so that a target without the reference arithmetic can still be held
// to it: equal digests on two targets mean equal turned points. FNV-1a over the turned
// coordinates, each as four little-endian bytes.
#pragma once

#include "Geometry.h"

#include <climits>
#include <cstdint>
#include <random>

namespace surface_digest {

// The drawing surface, 607 x 524, with a margin of 40 pixels around it: points released just
// outside the image are turned too.
constexpr int Width = 607;
constexpr int Height = 524;
constexpr int Margin = 40;
constexpr core::Point Centre(303, 262);

class Hasher {
public:
    void Mix(core::Point p) {
        Mix(p.x);
        Mix(p.y);
    }
    std::uint64_t Value() const { return hash_; }

private:
    void Mix(int value) {
        auto bits = static_cast<std::uint32_t>(value);
        for (int byte = 0; byte < 4; ++byte, bits >>= 8) {
            hash_ = (hash_ ^ (bits & 0xFF)) * 0x100000001b3u;
        }
    }
    std::uint64_t hash_ = 0xcbf29ce484222325u;
};

// Every point of the surface and its margin, in row order, turned by one angle.
template <typename Turn> std::uint64_t SurfaceDigest(int angle, Turn turn) {
    Hasher hash;
    for (int y = -Margin; y < Height + Margin; ++y) {
        for (int x = -Margin; x < Width + Margin; ++x) {
            hash.Mix(turn(angle, core::Point(x, y), Centre));
        }
    }
    return hash.Value();
}

// Inputs far outside the program's own range, in a fixed order: every combination of 32-bit
// extremes, then seeded random points, centres and angles of four kinds (far points, 32-bit
// sums of squares at any angle, anything at all, small offsets at angles beyond a full turn).
// Only the generator's raw output is used, which the standard fixes for every library.
template <typename Visit> void ForEachWideCase(Visit visit) {
    const int values[] = {INT_MIN, INT_MIN + 1, -46341, -1, 0, 1, 46341, INT_MAX - 1, INT_MAX};
    const int angles[] = {INT_MIN, -361, -1, 0, 90, 360, 513, INT_MAX - 360, INT_MAX};
    for (const int px : values) {
        for (const int py : values) {
            for (const int c : values) {
                for (const int angle : angles) {
                    visit(angle, core::Point(px, py), core::Point(c, c));
                }
            }
        }
    }
    std::mt19937_64 random(20261222);
    const auto any = [&random] { return static_cast<int>(static_cast<std::uint32_t>(random())); };
    const auto within = [&random](int limit) {
        return static_cast<int>(random() % (2 * static_cast<std::uint64_t>(limit) + 1)) - limit;
    };
    // Each value is drawn in its own statement: the order in which a call's arguments are
    // evaluated differs between compilers.
    for (int i = 0; i < 100000; ++i) {
        int cx = within(1 << 20);
        int cy = within(1 << 20);
        int angle = 0;
        int px = 0;
        int py = 0;
        switch (i % 4) {
        case 0: // far points, scroll bar angles
            angle = within(180) + 180;
            px = cx + within(1 << 30);
            py = cy + within(1 << 30);
            break;
        case 1: // sums of squares within 32 bits, any angle
            angle = any();
            px = cx + within(32767);
            py = cy + within(32767);
            break;
        case 2: // anything at all, the centre included
            angle = any();
            px = any();
            py = any();
            cx = any();
            cy = any();
            break;
        default: // small offsets beyond a full turn either way
            angle = within(100000);
            px = cx + within(600);
            py = cy + within(600);
            break;
        }
        visit(angle, core::Point(px, py), core::Point(cx, cy));
    }
}

template <typename Turn> std::uint64_t WideDigest(Turn turn) {
    Hasher hash;
    ForEachWideCase([&](int angle, core::Point point, core::Point centre) {
        hash.Mix(turn(angle, point, centre));
    });
    return hash.Value();
}

} // namespace surface_digest
