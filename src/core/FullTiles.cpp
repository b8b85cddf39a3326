#include "FullTiles.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>

namespace core::detail {

namespace {

constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};

} // namespace

void FullTiles::Size(int width, int height) {
    known_ = false;
    width_ = width;
    height_ = height;
    bandAnd_.assign(static_cast<std::size_t>((width + 63) / 64 + 1), 0);
    shift_ = 3;
    while (((width - 1) >> shift_) >= kStride - 2 || ((height - 1) >> shift_) >= kStride - 2) {
        ++shift_;
    }
}

// A line with both ends on the surface is looked at five places: its ends, exactly, and the
// points a quarter, half and three quarters along, found by halving and halving again, each
// within 1 of the ideal line's point there. Every step j of the line is within |j - t * steps|
// of its end at t = 0 or 1 (steps move the minor coordinate at most as far as the major one),
// and within |j - t * steps| + 1.5 of an inner point at t (the step is half a pixel from the
// ideal line, whose points t and j / steps apart are at most that far apart along the major
// axis). A point in a tile d tiles from the nearest one not full vouches for every pixel within
// (d - 1) * side of it. So the point at t vouches for the steps with |j - t * steps| <= R, R being
// (d - 1) * side at the ends and that less 2 inside, and the five together vouch for the whole
// line when each two neighbouring ranges meet: 4 * (R + R') >= steps.
bool FullTiles::Vouched(Point from, Point to) const {
    const bool inside = static_cast<unsigned>(from.x) < static_cast<unsigned>(width_) &&
                        static_cast<unsigned>(from.y) < static_cast<unsigned>(height_) &&
                        static_cast<unsigned>(to.x) < static_cast<unsigned>(width_) &&
                        static_cast<unsigned>(to.y) < static_cast<unsigned>(height_);
    // Off the surface the looks go to its corner, and the answer is no anyway.
    const std::int64_t ax = inside ? from.x : 0;
    const std::int64_t ay = inside ? from.y : 0;
    const std::int64_t bx = inside ? to.x : 0;
    const std::int64_t by = inside ? to.y : 0;
    const std::int64_t mx = (ax + bx) >> 1;
    const std::int64_t my = (ay + by) >> 1;
    const auto range = [this](std::int64_t x, std::int64_t y, std::int64_t less) {
        return (std::int64_t{DistanceAtPixel(x, y)} - 1) * (std::int64_t{1} << shift_) - less;
    };
    const std::int64_t r0 = range(ax, ay, 0);
    const std::int64_t r1 = range((ax + mx) >> 1, (ay + my) >> 1, 2);
    const std::int64_t r2 = range(mx, my, 2);
    const std::int64_t r3 = range((mx + bx) >> 1, (my + by) >> 1, 2);
    const std::int64_t r4 = range(bx, by, 0);
    const std::int64_t steps = std::max(std::abs(bx - ax), std::abs(by - ay));
    return inside & (4 * (r0 + r1) >= steps) & (4 * (r1 + r2) >= steps) & (4 * (r2 + r3) >= steps) &
           (4 * (r3 + r4) >= steps);
}

// Step first + j has minor coordinate minor + minorDir * kk(j) with
//     kk(j) = floor((error + 2 * j * rise) / (2 * steps)),
// which lies in [floor(j * rise / steps), floor(j * rise / steps) + 1] as 0 <= error < 2 * steps.
// The step is estimated in 32.32 fixed point: exactly along the major axis, and along the minor
// axis with a slope within 1 + 2^-20 of rise * 2^32 / steps, which for j < 2^31 puts the
// estimate's whole part (rounded down, whichever way the axis runs) within 2 of the step's minor
// coordinate. From step j to step j' the minor coordinate moves at most |j' - j| + 1. So every
// step j' with |j' - j| + 3 <= (d - 1) * side lies within (d - 1) * side pixels, either way, of
// the estimate at step j, and if the estimate's tile is d tiles or more from any tile not yet
// full, those steps all lie in full tiles. An estimate may fall up to 2 pixels outside the
// surface, into the ring of tiles around it, which count as full: nothing is painted there.
struct FullTiles::Estimate {
    std::int64_t x; // 32.32 at step 0
    std::int64_t y;
    std::int64_t dx; // per step
    std::int64_t dy;
};

inline int FullTiles::DistanceAt(const Estimate& e, std::int64_t j) const {
    const int shift = 32 + shift_;
    return DistanceOf((e.x + j * e.dx) >> shift, (e.y + j * e.dy) >> shift);
}

// The walks from either end take the steps they vouch for off the line; a line whose ends lie on
// uncovered ground and whose middle crosses covered ground is then looked at half-way along what
// is left, and if that look vouches for steps, walked from there both ways, and each side left
// over looked at the same way, kProbeDepth levels deep. Each look vouches by the same bound as
// the walks from the ends.
int FullTiles::Uncovered(const AxisLine& line, const VisibleSteps& visible, bool xMajor,
                         StepRanges& ranges) const {
    const std::int64_t side = std::int64_t{1} << shift_;
    const std::int64_t last = visible.count - 1;
    const std::int64_t major = line.major0 + line.majorDir * visible.first;
    const std::int64_t minor = line.minor0 + line.minorDir * visible.k;
    // The first and last visible steps exactly, so that a line in open covered ground is done
    // with one look at either end and no division. Where the line is not cut, its last step
    // sits one before its end: k(steps - 1) = rise + floor((bias - 2 * rise) / (2 * steps)).
    const std::int64_t lastK =
        visible.first == 0 && visible.count == static_cast<std::int64_t>(line.steps)
            ? static_cast<std::int64_t>(line.rise) - (line.bias < 2 * line.rise ? 1 : 0)
            : visible.k + Advance(line, static_cast<std::uint64_t>(visible.error),
                                  static_cast<std::uint64_t>(last))
                              .k;
    const std::int64_t lastMajor = major + line.majorDir * last;
    const std::int64_t lastMinor = line.minor0 + line.minorDir * lastK;
    const int dFirst = xMajor ? DistanceAtPixel(major, minor) : DistanceAtPixel(minor, major);
    const int dLast =
        xMajor ? DistanceAtPixel(lastMajor, lastMinor) : DistanceAtPixel(lastMinor, lastMajor);

    // Every step before `begin` and every step after `end` lies in full tiles. The walks from
    // either end run side by side, as neither waits on the other.
    // How many steps on a look at distance d vouches for (d >= 2).
    const auto reach = [side](int d) { return (d - 1) * side - 2; };
    bool forward = dFirst >= 2;
    bool backward = dLast >= 2;
    std::int64_t begin = forward ? reach(dFirst) : 0;
    std::int64_t end = backward ? last - reach(dLast) : last;
    if (begin > end) {
        return 0;
    }
    const bool probeMiddle = end - begin >= kProbeLength * side;
    if (!forward && !backward && !probeMiddle) {
        ranges[0] = visible;
        return 1;
    }
    constexpr std::int64_t one = std::int64_t{1} << 32;
    const auto slope = static_cast<std::int64_t>(static_cast<double>(line.rise) /
                                                 static_cast<double>(line.steps) * 0x1p32);
    const std::int64_t majorStep = line.majorDir * one;
    const std::int64_t minorStep = line.minorDir * slope;
    const Estimate e = xMajor ? Estimate{major * one, minor * one, majorStep, minorStep}
                              : Estimate{minor * one, major * one, minorStep, majorStep};
    while (begin <= end && (forward || backward)) {
        if (forward) {
            const int d = DistanceAt(e, begin);
            forward = d >= 2;
            begin += forward ? reach(d) : 0;
        }
        if (backward) {
            const int d = DistanceAt(e, end);
            backward = d >= 2;
            end -= backward ? reach(d) : 0;
        }
    }
    if (begin > end) {
        return 0;
    }

    // The steps [from, to] that no look has vouched for yet, as visible steps of their own.
    int count = 0;
    const auto keep = [&](std::int64_t from, std::int64_t to) {
        VisibleSteps& kept = ranges[static_cast<std::size_t>(count++)];
        kept = visible;
        if (from > 0) {
            const StepState at = Advance(line, static_cast<std::uint64_t>(visible.error),
                                         static_cast<std::uint64_t>(from));
            kept.first += from;
            kept.k += at.k;
            kept.error = at.error;
        }
        kept.count = to - from + 1;
    };
    // Stretches still to look at, each with the levels left to it. Every level at most doubles
    // them, so kProbeDepth levels leave at most 2^kProbeDepth, the size of `ranges`.
    struct Stretch {
        std::int64_t from;
        std::int64_t to;
        int depth;
    };
    std::array<Stretch, kProbeDepth + 1> stack{};
    int open = 0;
    stack[static_cast<std::size_t>(open++)] = {begin, end, kProbeDepth};
    while (open > 0) {
        const Stretch s = stack[static_cast<std::size_t>(--open)];
        const std::int64_t middle = s.from + (s.to - s.from) / 2;
        const int d =
            s.depth > 0 && s.to - s.from >= kProbeLength * side ? DistanceAt(e, middle) : 0;
        if (d < 2) {
            keep(s.from, s.to);
            continue;
        }
        // Steps (lo, hi) lie in full tiles.
        std::int64_t hi = middle + reach(d);
        for (int dd = 0; hi <= s.to && (dd = DistanceAt(e, hi)) >= 2;) {
            hi += reach(dd);
        }
        std::int64_t lo = middle - reach(d);
        for (int dd = 0; lo >= s.from && (dd = DistanceAt(e, lo)) >= 2;) {
            lo -= reach(dd);
        }
        if (hi <= s.to) {
            stack[static_cast<std::size_t>(open++)] = {hi, s.to, s.depth - 1};
        }
        if (lo >= s.from) {
            stack[static_cast<std::size_t>(open++)] = {s.from, lo, s.depth - 1};
        }
    }
    return count;
}

int FullTiles::Find(const std::uint64_t* rows, std::ptrdiff_t stride) {
    int full = 0;
    const int side = 1 << shift_;
    const std::ptrdiff_t words = stride - 1;
    // Columns past the right edge count as covered.
    const std::uint64_t pastEdge = width_ % 64 == 0 ? 0 : kAllOnes << (width_ % 64);
    for (int tileRow = 0; tileRow <= (height_ - 1) >> shift_; ++tileRow) {
        std::fill(bandAnd_.begin(), bandAnd_.end(), kAllOnes);
        const int yEnd = std::min(height_, (tileRow + 1) * side);
        for (int y = tileRow * side; y < yEnd; ++y) {
            const std::uint64_t* bits = rows + y * stride;
            for (std::ptrdiff_t w = 0; w < words; ++w) {
                bandAnd_[static_cast<std::size_t>(w)] &= bits[w];
            }
        }
        bandAnd_[static_cast<std::size_t>(words - 1)] |= pastEdge;
        for (int tileColumn = 0; tileColumn <= (width_ - 1) >> shift_; ++tileColumn) {
            const std::int64_t from = std::int64_t{tileColumn} << shift_;
            bool covered = true;
            if (side < 64) {
                const std::uint64_t group = (std::uint64_t{1} << side) - 1;
                covered = ((bandAnd_[static_cast<std::size_t>(from >> 6)] >> (from & 63)) &
                           group) == group;
            } else {
                const std::int64_t end = std::min<std::int64_t>(words, (from + side) >> 6);
                for (std::int64_t w = from >> 6; covered && w < end; ++w) {
                    covered = bandAnd_[static_cast<std::size_t>(w)] == kAllOnes;
                }
            }
            distance_[static_cast<std::size_t>((tileRow + 1) * kStride + tileColumn + 1)] =
                covered ? 255 : 0;
            full += covered ? 1 : 0;
        }
    }
    FindDistances();
    known_ = true;
    return full;
}

// Each tile's distance, in tiles, to the nearest tile that is not full (Chebyshev: diagonal
// neighbours are 1 away), 0 for those themselves and at most 255. The ring of tiles around the
// surface, and everything past it, count as full. Two passes, each taking the nearer of the
// neighbours already done.
void FullTiles::FindDistances() {
    const int columns = ((width_ - 1) >> shift_) + 3; // the ring included
    const int rows = ((height_ - 1) >> shift_) + 3;
    const auto at = [this](int column, int row) -> std::uint8_t& {
        return distance_[static_cast<std::size_t>(row * kStride + column)];
    };
    for (int column = 0; column < columns; ++column) {
        at(column, 0) = 255;
        at(column, rows - 1) = 255;
    }
    for (int row = 0; row < rows; ++row) {
        at(0, row) = 255;
        at(columns - 1, row) = 255;
    }
    const auto near = [&](int column, int row) {
        return column < 0 || column >= columns || row < 0 || row >= rows ? 255 : at(column, row);
    };
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            if (at(column, row) == 0) {
                continue;
            }
            const int before = std::min({near(column - 1, row), near(column - 1, row - 1),
                                         near(column, row - 1), near(column + 1, row - 1)});
            at(column, row) = static_cast<std::uint8_t>(std::min(255, before + 1));
        }
    }
    for (int row = rows - 1; row >= 0; --row) {
        for (int column = columns - 1; column >= 0; --column) {
            const int after = std::min({near(column + 1, row), near(column + 1, row + 1),
                                        near(column, row + 1), near(column - 1, row + 1)});
            at(column, row) = static_cast<std::uint8_t>(std::min<int>(at(column, row), after + 1));
        }
    }
}

} // namespace core::detail
