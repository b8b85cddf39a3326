// Lines of one colour collected as coverage bits and painted onto the buffer in one pass.
//
// A redraw of a large figure paints every pixel of the surface many times over with the same
// pen. Only the last colour of each pixel counts, and with one colour that is simply "covered or
// not". So the lines are first marked in bit masks, a whole run of a line at a time, and the
// covered pixels are written once when the picture is needed.
#pragma once

#include "Geometry.h"
#include "Raster.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace core {

namespace detail {
struct AxisLine;
struct VisibleSteps;
} // namespace detail

class LineCoverage {
public:
    // Sizes the masks for a buffer of width x height and forgets every line. Throws
    // std::bad_alloc when the masks cannot be had; the coverage is then empty and unsized.
    void Reset(int width, int height);
    bool Fits(int width, int height) const { return width == width_ && height == height_; }
    bool Empty() const { return empty_ && pendingCount_ == 0; }

    // Marks the pixels DrawLine(buffer, from, to, ...) paints on a buffer of the coverage's size.
    void Add(Point from, Point to);

    // Writes `pixel` to every covered pixel of `buffer` (of the coverage's size), leaves every
    // other pixel as it is, and empties the coverage. The buffer ends exactly as if each added
    // line had been drawn onto it with DrawLine in turn.
    void PaintOnto(const PixelBuffer& buffer, std::uint32_t pixel);

    // Forgets every line without painting.
    void Discard();

private:
    // A bit mask of `lanes` lines of bits, each `words` 64-bit words long plus one spare word,
    // so that a run of up to 64 bits can always be written as two whole-word ORs.
    struct Mask {
        std::vector<std::uint64_t> bits;
        std::ptrdiff_t lanes = 0;
        std::ptrdiff_t stride = 0; // words per lane, the spare included
        bool used = false;
        // For the masks whose bits are rows: pixel (x, y) is bit y of lane x - slope * y - offset.
        int slope = 0;
        std::int64_t offset = 0;

        void Size(std::ptrdiff_t laneCount, int bitCount);
        std::uint64_t* Lane(std::ptrdiff_t lane) { return bits.data() + lane * stride; }
        std::int64_t LaneOf(std::int64_t x, std::int64_t y) const { return x - slope * y - offset; }
    };

    // Marks the line's pixels that may not be covered yet.
    void Mark(Point from, Point to);
    // Whether the line lies wholly in full tiles, told from a few looks (see the definition).
    bool Vouched(Point from, Point to) const;
    // Marks the batched lines that are not vouched for.
    void SiftPending();

    // The lanes of a mask whose bits are rows that the box of the added lines reaches, within the
    // mask.
    void LanesInBox(const Mask& mask, std::int64_t& lo, std::int64_t& hi) const;
    // Moves such a mask's bits into the rows mask and leaves it empty.
    void FoldIntoRows(Mask& mask);
    // The same for all three.
    void FoldAllIntoRows();
    // The coverage holds no line, and no tile is known to be full.
    void Emptied();
    // The tile distance of tile (column, row), the ring of tiles around the surface included.
    int TileDistanceOf(std::int64_t column, std::int64_t row) const {
        return tileDistance_[static_cast<std::size_t>((row + 1) * kTileStride + column + 1)];
    }
    // The tile distance at pixel (x, y) of the surface or that ring.
    int TileDistance(std::int64_t x, std::int64_t y) const {
        return TileDistanceOf(x >> tileShift_, y >> tileShift_);
    }

    // Folds the other masks into the rows mask and notes which tiles are covered through and
    // through.
    void FindFullTiles();
    void FindTileDistances();
    // Narrows the line's visible steps to those that may still add a pixel: the steps at either
    // end that lie in full tiles are dropped. Returns false when every step does.
    bool NarrowToUncovered(const detail::AxisLine& line, detail::VisibleSteps& visible,
                           bool xMajor) const;
    // Where a line's step j is, give or take two pixels (see the definition).
    struct Estimate;
    // The tile distance at the estimate of step j.
    int DistanceAt(const Estimate& estimate, std::int64_t j) const;

    int width_ = -1;
    int height_ = -1;
    bool empty_ = true;
    // The box the added lines' pixels lie in, inclusive.
    int xLo_ = 0, xHi_ = -1, yLo_ = 0, yHi_ = -1;

    // Mostly horizontal lines: lane y, bit x. It also gathers the other three before painting.
    Mask rows_;
    // Mostly vertical lines: lane x, bit y (slope 0, offset 0).
    Mask columns_;
    // Lines nearer a diagonal than an axis, marked along the diagonal they run on. Lane
    // x - y + height - 1 for the falling diagonals (x and y grow together), lane x + y for the
    // rising ones; bit y in both (slope 1, offset 1 - height, and slope -1, offset 0).
    Mask falling_;
    Mask rising_;

    // A figure of many lines covers most of its surface many times over. Once the marks made
    // since the tiles were last looked at add up to kFoldAfter times the surface (the first time
    // kFirstFoldAfter times), the masks are
    // folded together and the tiles found that are covered in full; a line that lies wholly in
    // such tiles is then skipped. Tiles are squares of side 2^tileShift_ (8 or more, at most
    // kTileStride - 2 of them a side); tileDistance_ holds, for each, how many tiles away the
    // nearest one not full is (0 for those themselves), kTileStride to a row, with a ring of
    // tiles around the surface: tile (c, r) is at (r + 1) * kTileStride + c + 1.
    static constexpr std::int64_t kFirstFoldAfter = 5;
    static constexpr std::int64_t kFoldAfter = 2;
    int tileShift_ = 3;
    bool haveFullTiles_ = false;
    std::int64_t markedSinceFold_ = 0;
    static constexpr int kTileStride = 128;
    std::array<std::uint8_t, kTileStride * kTileStride> tileDistance_{};
    std::vector<std::uint64_t> tileRowAnd_;
    // Lines waiting to be sifted, once there are full tiles.
    static constexpr int kBatch = 64;
    std::array<std::pair<Point, Point>, kBatch> pending_{};
    int pendingCount_ = 0;
};

} // namespace core
