// The squares of the surface that a coverage already covers in full, and how far each lies from
// one that is not: what lets the coverage pass over the lines, or the ends of lines, that only go
// over covered ground again.
#pragma once

#include "Geometry.h"
#include "LineSteps.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace core::detail {

class FullTiles {
public:
    // Sizes the tiles for a surface of width x height and forgets which are full.
    void Size(int width, int height);
    // No tile is known to be full any more.
    void Forget() { known_ = false; }
    // Whether Find has run since the last Size or Forget.
    bool Known() const { return known_; }

    // Finds the tiles that are covered in full and each tile's distance to the nearest one that
    // is not, from the rows mask: bit x of lane y (words rows + y * stride on) is pixel (x, y).
    // Returns how many tiles are full.
    int Find(const std::uint64_t* rows, std::ptrdiff_t stride);

    // Whether the line from `from` to `to` lies wholly in full tiles, told from five looks; false
    // whenever an end lies off the surface.
    bool Vouched(Point from, Point to) const;

    // The line's visible steps that may still add a pixel, as up to 2^kProbeDepth stretches of
    // visible steps, in `ranges`; returns how many. The steps that lie in full tiles at either
    // end are dropped, and in the middle of what is left. 0 when every step lies in full tiles.
    static constexpr int kProbeDepth = 3;
    using StepRanges = std::array<VisibleSteps, std::size_t{1} << kProbeDepth>;
    int Uncovered(const AxisLine& line, const VisibleSteps& visible, bool xMajor,
                  StepRanges& ranges) const;

private:
    // Where a line's step j is, give or take two pixels (see the definition).
    struct Estimate;
    int DistanceAt(const Estimate& estimate, std::int64_t j) const;

    // The tile distance of tile (column, row), the ring of tiles around the surface included.
    int DistanceOf(std::int64_t column, std::int64_t row) const {
        return distance_[static_cast<std::size_t>((row + 1) * kStride + column + 1)];
    }
    // The tile distance at pixel (x, y) of the surface or that ring.
    int DistanceAtPixel(std::int64_t x, std::int64_t y) const {
        return DistanceOf(x >> shift_, y >> shift_);
    }
    void FindDistances();

    // A stretch of at least this many tiles' sides is looked at in its middle: a look costs
    // about what marking a few pixels does.
    static constexpr std::int64_t kProbeLength = 4;

    // Tiles are squares of side 2^shift_ (8 or more, at most kStride - 2 of them a side);
    // distance_ holds, for each, how many tiles away the nearest one not full is (0 for those
    // themselves), kStride to a row, with a ring of tiles around the surface: tile (c, r) is at
    // (r + 1) * kStride + c + 1.
    static constexpr int kStride = 128;
    int width_ = 0;
    int height_ = 0;
    int shift_ = 3;
    bool known_ = false;
    std::array<std::uint8_t, kStride * kStride> distance_{};
    // The AND of one band of rows, a tile high.
    std::vector<std::uint64_t> bandAnd_;
};

} // namespace core::detail
