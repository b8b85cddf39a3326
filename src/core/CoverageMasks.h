// One set of coverage masks: lines marked as runs of bits, a line in the mask where it has the
// fewest runs, gathered into the rows mask when asked, with the full tiles that let lines over
// covered ground be passed over. A LineCoverage keeps one set for each thread that marks lines,
// and a set is only ever used by one thread at a time.
#pragma once

#include "FullTiles.h"
#include "Geometry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace core::detail {

class CoverageMasks {
public:
    // Sizes the masks for a surface of width x height, all clear. Throws std::bad_alloc.
    void Reset(int width, int height);
    // No line is marked or waiting.
    bool Empty() const { return empty_ && pendingCount_ == 0; }

    // Marks the pixels DrawLine paints for the line on a buffer of the masks' size; once tiles
    // are known to be full, after a batch of lines has been sifted (see Settle).
    void Add(Point from, Point to);
    // Marks the lines still waiting to be sifted.
    void Settle();
    // Gathers the other masks into the rows mask.
    void FoldAllIntoRows();

    // The box the marked pixels lie in, inclusive; meaningful when not Empty.
    int XLo() const { return xLo_; }
    int XHi() const { return xHi_; }
    int YLo() const { return yLo_; }
    int YHi() const { return yHi_; }
    // Lane y of the rows mask: bit x is pixel (x, y). After FoldAllIntoRows it holds every
    // marked pixel.
    std::uint64_t* Row(int y) { return rows_.Lane(y); }
    // After the caller has cleared every word of the rows mask within the box: the masks hold no
    // line, and no tile is known to be full.
    void RowsTaken();

    // Forgets every line.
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

    // Lines of at most this many visible steps are marked a step at a time: finding a line's runs
    // takes three divisions, which cost more than a few single bits (bench/README.md, the spiral
    // and hand-drawn figures).
    static constexpr std::int64_t kFewSteps = 4;
    // Marks the line's pixels that may not be covered yet.
    void Mark(Point from, Point to);
    // Whether the very same line was marked before since the masks were last emptied; notes it
    // when it was not.
    bool MarkedBefore(Point from, Point to);
    void ForgetSeen();
    void MarkSteps(const AxisLine& line, const VisibleSteps& visible, bool xMajor);
    // Marks the batched lines that are not vouched for.
    void SiftPending();
    // Folds the masks and finds the full tiles.
    void FindFullTiles();

    // The lanes of a mask whose bits are rows that the box of the marked lines reaches, within
    // the mask.
    void LanesInBox(const Mask& mask, std::int64_t& lo, std::int64_t& hi) const;
    // Moves such a mask's bits into the rows mask and leaves it empty.
    void FoldIntoRows(Mask& mask);
    // The masks hold no line, and no tile is known to be full.
    void Emptied();

    int width_ = -1;
    int height_ = -1;
    bool empty_ = true;
    // The box the marked lines' pixels lie in, inclusive.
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
    // since the tiles were last looked at add up to foldAfter_ times the surface (the first time
    // kFirstFoldAfter times), the masks are folded together and the tiles found that are covered
    // in full; a line that lies wholly in such tiles is then skipped. foldAfter_ starts at
    // kFoldAfter, and doubles, up to kMostFoldAfter, each time a look finds no more full tiles
    // than the one before: a figure whose tiles never fill (fine parallel lines, grids) would
    // otherwise fold for nothing every two surfaces. The figures behind these numbers are in
    // bench/README.md ("Tuning constants").
    static constexpr std::int64_t kFirstFoldAfter = 5;
    static constexpr std::int64_t kFoldAfter = 2;
    static constexpr std::int64_t kMostFoldAfter = 32;
    std::int64_t foldAfter_ = kFoldAfter;
    int fullTiles_ = 0; // at the last look
    FullTiles tiles_;
    std::int64_t markedSinceFold_ = 0;
    // Lines waiting to be sifted, once there are full tiles: sifting a batch of them at once
    // leaves the looks with no branch to predict; 64 of them are 1 KB, a few cache lines' worth.
    static constexpr int kBatch = 64;
    std::array<std::pair<Point, Point>, kBatch> pending_{};
    int pendingCount_ = 0;

    // A figure traced over and over draws the same long lines again and again, over ground that
    // need never fill up (fine parallel lines, grids): the lines of at least kRepeatSteps visible
    // steps are kept in a small open-addressed table, and one found there is passed over. The
    // table is emptied with the masks, and when it is half full. A look costs about what marking
    // a few runs does (bench/README.md, the parallel-line and grid figures).
    static constexpr std::int64_t kRepeatSteps = 32;
    static constexpr std::size_t kSeenSlots = 1024;
    std::vector<std::pair<Point, Point>> seen_;
    std::size_t seenCount_ = 0;
};

} // namespace core::detail
