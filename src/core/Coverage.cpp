#include "Coverage.h"

#include "LineSteps.h"
#include "Wide.h"

#include <algorithm>
#include <bit>
#include <initializer_list>

namespace core {

namespace {

constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};

// The low n bits, 1 <= n <= 64.
constexpr std::uint64_t LowBits(std::int64_t n) {
    return kAllOnes >> (64 - n);
}

// `ones` (the low bits of a run of up to 64) ORed into a lane from bit `start` on: two whole-word
// ORs, the second into the next word (or the lane's spare one), with nothing to decide.
inline void OrRun(std::uint64_t* lane, std::int64_t start, std::uint64_t ones) {
    std::uint64_t* word = lane + (start >> 6);
    const auto shift = static_cast<unsigned>(start & 63);
    word[0] |= ones << shift;
    word[1] |= (ones >> 1) >> (63 - shift); // the bits that spill past word[0]; none at shift 0
}

// Bits [start, start + n) of a lane, any n >= 1.
inline void SetRun(std::uint64_t* lane, std::int64_t start, std::int64_t n) {
    std::uint64_t* word = lane + (start >> 6);
    const auto shift = static_cast<unsigned>(start & 63);
    if (shift + n <= 64) {
        *word |= LowBits(n) << shift;
        return;
    }
    *word++ |= kAllOnes << shift;
    n -= 64 - shift;
    for (; n >= 64; n -= 64) {
        *word++ = kAllOnes;
    }
    if (n > 0) {
        *word |= LowBits(n);
    }
}

// A line's visible steps as runs in one mask. The steps are those of a line
//     k(i) = floor((2 * i * rise + bias) / (2 * steps)),
// entered with `error` (the remainder at the first visible step, in [0, 2 * steps)); a run is the
// steps that share one k, and all of a run's steps lie in one lane, on consecutive bits. Each
// step moves the bit by bitDir, except the step onto the next lane when `carry` is 1; each new
// run moves to the next lane by laneStep words. The run lengths follow the same recurrence as
// DrawLine's rows: see there.
struct Runs {
    std::uint64_t* lane;
    std::ptrdiff_t laneStep;
    std::int64_t bit;
    int bitDir;
    int carry;
    std::int64_t twoSteps;
    std::int64_t twoRise;
    std::int64_t error;
    std::int64_t count;
};

// The runs after the first, all of q or q + 1 steps, 1 <= q < 64, the last one cut to what is
// left. Dir and Carry are the run's bit direction and the Runs' carry, fixed per instantiation so
// that the loop holds nothing but the run itself: RunLengths::Next without its branch, as which
// runs are longer follows the slope, which a predictor cannot follow.
template <int Dir, int Carry>
void MarkShortRuns(std::uint64_t* lane, std::ptrdiff_t laneStep, std::int64_t bit,
                   std::int64_t remaining, const detail::RunLengths& runs) {
    // Copies, as the lane's words could alias them for all the compiler knows.
    const std::int64_t q = runs.q;
    const std::int64_t rem = runs.rem;
    const std::int64_t twoRise = runs.twoRise;
    const std::uint64_t onesShort = LowBits(q);
    const std::uint64_t onesDiff = onesShort ^ LowBits(q + 1);
    std::int64_t error = runs.error;
    while (true) {
        // `longer` is all ones for a run of q + 1 steps, zero for one of q.
        const std::int64_t less = error - rem;
        const std::int64_t longer = less >> 63;
        const std::int64_t run = q - longer;
        error = less + (longer & twoRise);
        if (run >= remaining) {
            OrRun(lane, Dir > 0 ? bit : bit - (remaining - 1), LowBits(remaining));
            return;
        }
        OrRun(lane, Dir > 0 ? bit : bit - (run - 1),
              onesShort ^ (onesDiff & static_cast<std::uint64_t>(longer)));
        remaining -= run;
        bit += Dir * (run - Carry);
        lane += laneStep;
    }
}

void MarkRuns(const Runs& r) {
    const auto start = [&r](std::int64_t bit, std::int64_t n) {
        return r.bitDir > 0 ? bit : bit - (n - 1);
    };
    if (r.twoRise == 0) { // one lane throughout: a single run
        SetRun(r.lane, start(r.bit, r.count), r.count);
        return;
    }
    detail::RunLengths runs(r.twoSteps, r.twoRise, r.error);
    std::uint64_t* lane = r.lane;
    std::int64_t bit = r.bit;
    std::int64_t remaining = r.count;
    // The first run, and after it either the short runs' loop or the long runs here.
    std::int64_t n = std::min(runs.first, remaining);
    while (true) {
        SetRun(lane, start(bit, n), n);
        remaining -= n;
        if (remaining == 0) {
            return;
        }
        bit += r.bitDir * (n - r.carry);
        lane += r.laneStep;
        if (runs.q < 64) {
            const auto rest = r.bitDir > 0
                                  ? (r.carry != 0 ? MarkShortRuns<1, 1> : MarkShortRuns<1, 0>)
                                  : (r.carry != 0 ? MarkShortRuns<-1, 1> : MarkShortRuns<-1, 0>);
            rest(lane, r.laneStep, bit, remaining, runs);
            return;
        }
        n = std::min(runs.Next(), remaining);
    }
}

// Transposes a 64 x 64 bit matrix in place: bit j of m[i] and bit i of m[j] change places.
// Each round swaps the off-diagonal blocks of every block pair, halving the block size.
void Transpose64(std::uint64_t (&m)[64]) {
    std::uint64_t mask = 0x00000000FFFFFFFFull;
    for (int j = 32; j != 0; j >>= 1, mask ^= mask << j) {
        for (int k = 0; k < 64; k = ((k | j) + 1) & ~j) {
            const std::uint64_t t = ((m[k] >> j) ^ m[k | j]) & mask;
            m[k] ^= t << j;
            m[k | j] ^= t;
        }
    }
}

// ORs `word` into a row of bits with its bit 0 at column `column`, which may be negative (the bits
// left of column 0 are then dropped; they are zero for every word the coverage folds).
inline void OrShifted(std::uint64_t* row, std::int64_t column, std::uint64_t word) {
    if (column < 0) {
        if (column > -64) {
            row[0] |= word >> -column;
        }
        return;
    }
    std::uint64_t* at = row + (column >> 6);
    const auto shift = static_cast<unsigned>(column & 63);
    at[0] |= word << shift;
    if (shift != 0) {
        at[1] |= word >> (64 - shift);
    }
}

} // namespace

void LineCoverage::Mask::Size(std::ptrdiff_t laneCount, int bitCount) {
    // Whole blocks of 64 lanes, so that folding never reads past the end.
    lanes = (laneCount + 63) / 64 * 64;
    stride = (bitCount + 63) / 64 + 1;
    bits.assign(static_cast<std::size_t>(lanes * stride), 0);
    used = false;
}

void LineCoverage::Reset(int width, int height) {
    width_ = -1;
    height_ = -1;
    Emptied();
    pendingCount_ = 0;
    width = std::max(width, 0);
    height = std::max(height, 0);
    const std::ptrdiff_t diagonals = std::ptrdiff_t{width} + height;
    rows_.Size(height, width);
    columns_.Size(width, height);
    falling_.Size(diagonals, height);
    rising_.Size(diagonals, height);
    falling_.slope = 1;
    falling_.offset = 1 - std::int64_t{height};
    rising_.slope = -1;
    tileRowAnd_.assign(static_cast<std::size_t>(rows_.stride), 0);
    tileShift_ = 3;
    while (((width - 1) >> tileShift_) >= kTileStride - 2 ||
           ((height - 1) >> tileShift_) >= kTileStride - 2) {
        ++tileShift_;
    }
    width_ = width;
    height_ = height;
}

void LineCoverage::Add(Point from, Point to) {
    if (!haveFullTiles_) {
        Mark(from, to);
        return;
    }
    // Once tiles are known to be full, most lines lie wholly in them. They are sorted out in
    // batches, a few looks each with nothing to decide, and only the rest are marked.
    pending_[static_cast<std::size_t>(pendingCount_++)] = {from, to};
    if (pendingCount_ == kBatch) {
        SiftPending();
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
bool LineCoverage::Vouched(Point from, Point to) const {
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
        return (std::int64_t{TileDistance(x, y)} - 1) * (std::int64_t{1} << tileShift_) - less;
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

void LineCoverage::SiftPending() {
    std::array<int, kBatch> left{};
    int count = 0;
    for (int i = 0; i < pendingCount_; ++i) {
        const auto& [from, to] = pending_[static_cast<std::size_t>(i)];
        left[static_cast<std::size_t>(count)] = i;
        count += Vouched(from, to) ? 0 : 1;
    }
    pendingCount_ = 0;
    for (int i = 0; i < count; ++i) {
        const auto& [from, to] =
            pending_[static_cast<std::size_t>(left[static_cast<std::size_t>(i)])];
        Mark(from, to);
    }
}

void LineCoverage::Mark(Point from, Point to) {
    detail::AxisLine line{};
    detail::VisibleSteps visible{};
    bool xMajor = false;
    if (!detail::PrepareLine(width_, height_, from, to, line, visible, xMajor)) {
        return;
    }
    if (haveFullTiles_ && !NarrowToUncovered(line, visible, xMajor)) {
        return;
    }
    // The first visible pixel and the directions in x and y.
    std::int64_t x = 0;
    std::int64_t y = 0;
    detail::FirstPixel(line, visible, xMajor, x, y);
    const int sx = xMajor ? line.majorDir : line.minorDir;
    const int sy = xMajor ? line.minorDir : line.majorDir;
    const auto twoSteps = static_cast<std::int64_t>(2 * line.steps);

    // A line has as many runs as lanes it crosses. Along its own axes that is rise + 1; along the
    // diagonal it is nearest, steps - rise + 1. The diagonal's runs are those of the line
    //     k'(i) = i - k(i) = floor((2 * i * (steps - rise) + 2 * steps - 1 - bias) / (2 * steps)),
    // whose remainder at any step is 2 * steps - 1 minus the line's own.
    Mask* mask = nullptr;
    Runs runs{};
    runs.twoSteps = twoSteps;
    runs.count = visible.count;
    std::int64_t lane = 0;
    int laneDir = 0;
    if (2 * line.rise <= line.steps) {
        runs.twoRise = static_cast<std::int64_t>(2 * line.rise);
        runs.error = visible.error;
        mask = xMajor ? &rows_ : &columns_;
        lane = xMajor ? y : columns_.LaneOf(x, y);
        laneDir = line.minorDir;
        runs.bit = xMajor ? x : y;
        runs.bitDir = line.majorDir;
    } else {
        runs.twoRise = static_cast<std::int64_t>(2 * (line.steps - line.rise));
        runs.error = twoSteps - 1 - visible.error;
        const bool falling = sx == sy;
        mask = falling ? &falling_ : &rising_;
        lane = mask->LaneOf(x, y);
        // Within a run the line moves diagonally, so its lane stays. Between runs it moves along
        // its major axis only: x for an x-major line (the bit, y, stays put), y for a y-major one.
        if (xMajor) {
            laneDir = sx;
            runs.carry = 1;
        } else {
            laneDir = falling ? -sy : sy;
        }
        runs.bit = y;
        runs.bitDir = sy;
    }
    mask->used = true;
    runs.lane = mask->Lane(lane);
    runs.laneStep = laneDir * mask->stride;

    MarkRuns(runs);

    // Every pixel of a line lies in the box of its ends.
    const auto clampX = [this](int v) { return std::clamp(v, 0, width_ - 1); };
    const auto clampY = [this](int v) { return std::clamp(v, 0, height_ - 1); };
    const int boxXLo = clampX(std::min(from.x, to.x));
    const int boxXHi = clampX(std::max(from.x, to.x));
    const int boxYLo = clampY(std::min(from.y, to.y));
    const int boxYHi = clampY(std::max(from.y, to.y));
    if (empty_) {
        xLo_ = boxXLo, xHi_ = boxXHi, yLo_ = boxYLo, yHi_ = boxYHi;
        empty_ = false;
    } else {
        xLo_ = std::min(xLo_, boxXLo), xHi_ = std::max(xHi_, boxXHi);
        yLo_ = std::min(yLo_, boxYLo), yHi_ = std::max(yHi_, boxYHi);
    }
    markedSinceFold_ += visible.count;
    // The first look waits until the surface can have filled up in places.
    const std::int64_t surfaces = haveFullTiles_ ? kFoldAfter : kFirstFoldAfter;
    if (markedSinceFold_ >= surfaces * width_ * height_) {
        FindFullTiles();
    }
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
struct LineCoverage::Estimate {
    std::int64_t x; // 32.32 at step 0
    std::int64_t y;
    std::int64_t dx; // per step
    std::int64_t dy;
};

inline int LineCoverage::DistanceAt(const Estimate& e, std::int64_t j) const {
    const int shift = 32 + tileShift_;
    return TileDistanceOf((e.x + j * e.dx) >> shift, (e.y + j * e.dy) >> shift);
}

bool LineCoverage::NarrowToUncovered(const detail::AxisLine& line, detail::VisibleSteps& visible,
                                     bool xMajor) const {
    const std::int64_t side = std::int64_t{1} << tileShift_;
    const std::int64_t last = visible.count - 1;
    const std::int64_t major = line.major0 + line.majorDir * visible.first;
    const std::int64_t minor = line.minor0 + line.minorDir * visible.k;
    // The first and last visible steps exactly, so that a line in open covered ground is done
    // with one look at either end and no division. Where the line is not cut, its last step
    // sits one before its end: k(steps - 1) = rise + floor((bias - 2 * rise) / (2 * steps)).
    const std::int64_t lastK =
        visible.first == 0 && visible.count == static_cast<std::int64_t>(line.steps)
            ? static_cast<std::int64_t>(line.rise) - (line.bias < 2 * line.rise ? 1 : 0)
            : visible.k + detail::Advance(line, static_cast<std::uint64_t>(visible.error),
                                          static_cast<std::uint64_t>(last))
                              .k;
    const std::int64_t lastMajor = major + line.majorDir * last;
    const std::int64_t lastMinor = line.minor0 + line.minorDir * lastK;
    const int dFirst = xMajor ? TileDistance(major, minor) : TileDistance(minor, major);
    const int dLast =
        xMajor ? TileDistance(lastMajor, lastMinor) : TileDistance(lastMinor, lastMajor);

    // Every step before `begin` and every step after `end` lies in full tiles. The walks from
    // either end run side by side, as neither waits on the other.
    // How many steps on a look at distance d vouches for (d >= 2).
    const auto reach = [side](int d) { return (d - 1) * side - 2; };
    bool forward = dFirst >= 2;
    bool backward = dLast >= 2;
    std::int64_t begin = forward ? reach(dFirst) : 0;
    std::int64_t end = backward ? last - reach(dLast) : last;
    if (begin > end) {
        return false;
    }
    if (forward || backward) {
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
            return false;
        }
    }
    if (begin == 0 && end == last) {
        return true;
    }
    const detail::StepState at = detail::Advance(line, static_cast<std::uint64_t>(visible.error),
                                                 static_cast<std::uint64_t>(begin));
    visible.first += begin;
    visible.count = end - begin + 1;
    visible.k += at.k;
    visible.error = at.error;
    return true;
}

void LineCoverage::FindFullTiles() {
    FoldAllIntoRows();
    const int side = 1 << tileShift_;
    const std::ptrdiff_t words = rows_.stride - 1;
    // Columns past the right edge count as covered.
    const std::uint64_t pastEdge = width_ % 64 == 0 ? 0 : kAllOnes << (width_ % 64);
    for (int tileRow = 0; tileRow <= (height_ - 1) >> tileShift_; ++tileRow) {
        std::fill(tileRowAnd_.begin(), tileRowAnd_.end(), kAllOnes);
        const int yEnd = std::min(height_, (tileRow + 1) * side);
        for (int y = tileRow * side; y < yEnd; ++y) {
            const std::uint64_t* bits = rows_.Lane(y);
            for (std::ptrdiff_t w = 0; w < words; ++w) {
                tileRowAnd_[static_cast<std::size_t>(w)] &= bits[w];
            }
        }
        tileRowAnd_[static_cast<std::size_t>(words - 1)] |= pastEdge;
        for (int tileColumn = 0; tileColumn <= (width_ - 1) >> tileShift_; ++tileColumn) {
            const std::int64_t from = std::int64_t{tileColumn} << tileShift_;
            bool covered = true;
            if (side < 64) {
                const std::uint64_t group = (std::uint64_t{1} << side) - 1;
                covered = ((tileRowAnd_[static_cast<std::size_t>(from >> 6)] >> (from & 63)) &
                           group) == group;
            } else {
                const std::int64_t end = std::min<std::int64_t>(words, (from + side) >> 6);
                for (std::int64_t w = from >> 6; covered && w < end; ++w) {
                    covered = tileRowAnd_[static_cast<std::size_t>(w)] == kAllOnes;
                }
            }
            tileDistance_[static_cast<std::size_t>((tileRow + 1) * kTileStride + tileColumn + 1)] =
                covered ? 255 : 0;
        }
    }
    FindTileDistances();
    haveFullTiles_ = true;
    markedSinceFold_ = 0;
}

// Each tile's distance, in tiles, to the nearest tile that is not full (Chebyshev: diagonal
// neighbours are 1 away), 0 for those themselves and at most 255. The ring of tiles around the
// surface, and everything past it, count as full. Two passes, each taking the nearer of the
// neighbours already done.
void LineCoverage::FindTileDistances() {
    const int columns = ((width_ - 1) >> tileShift_) + 3; // the ring included
    const int rows = ((height_ - 1) >> tileShift_) + 3;
    const auto at = [this](int column, int row) -> std::uint8_t& {
        return tileDistance_[static_cast<std::size_t>(row * kTileStride + column)];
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

void LineCoverage::LanesInBox(const Mask& mask, std::int64_t& lo, std::int64_t& hi) const {
    lo = std::max<std::int64_t>(0, std::min(mask.LaneOf(xLo_, yLo_), mask.LaneOf(xLo_, yHi_)));
    hi = std::min<std::int64_t>(mask.lanes - 1,
                                std::max(mask.LaneOf(xHi_, yLo_), mask.LaneOf(xHi_, yHi_)));
}

// Blocks of 64 lanes by 64 rows are transposed into 64 row words and ORed into the rows mask
// there, where bit y of lane l is column l + slope * y + offset; the block is zeroed as it is
// read.
void LineCoverage::FoldIntoRows(Mask& mask) {
    if (!mask.used) {
        return;
    }
    mask.used = false;
    std::int64_t laneLo = 0;
    std::int64_t laneHi = 0;
    LanesInBox(mask, laneLo, laneHi);
    for (std::int64_t band = yLo_ >> 6; band <= yHi_ >> 6; ++band) {
        for (std::int64_t block = laneLo >> 6; block <= laneHi >> 6; ++block) {
            std::uint64_t m[64];
            std::uint64_t any = 0;
            for (int j = 0; j < 64; ++j) {
                std::uint64_t& word = mask.Lane(block * 64 + j)[band];
                m[j] = word;
                any |= word;
                word = 0;
            }
            if (any == 0) {
                continue;
            }
            Transpose64(m);
            rows_.used = true;
            const int rows = static_cast<int>(std::min<std::int64_t>(64, height_ - band * 64));
            for (int i = 0; i < rows; ++i) {
                if (m[i] != 0) {
                    const std::int64_t row = band * 64 + i;
                    OrShifted(rows_.Lane(row), block * 64 + mask.slope * row + mask.offset, m[i]);
                }
            }
        }
    }
}

void LineCoverage::FoldAllIntoRows() {
    FoldIntoRows(columns_);
    FoldIntoRows(falling_);
    FoldIntoRows(rising_);
}

void LineCoverage::Emptied() {
    empty_ = true;
    haveFullTiles_ = false;
    markedSinceFold_ = 0;
}

void LineCoverage::PaintOnto(const PixelBuffer& buffer, std::uint32_t pixel) {
    SiftPending();
    if (empty_) {
        return;
    }
    FoldAllIntoRows();
    for (int y = yLo_; y <= yHi_; ++y) {
        std::uint64_t* bits = rows_.Lane(y);
        std::uint32_t* row = buffer.Row(y);
        for (int w = xLo_ >> 6; w <= xHi_ >> 6; ++w) {
            std::uint64_t m = bits[w];
            if (m == 0) {
                continue;
            }
            bits[w] = 0;
            std::uint32_t* at = row + w * 64;
            if (m == kAllOnes) {
                std::fill_n(at, 64, pixel);
                continue;
            }
            for (; m != 0; m &= m - 1) {
                at[std::countr_zero(m)] = pixel;
            }
        }
    }
    rows_.used = false;
    Emptied();
}

void LineCoverage::Discard() {
    pendingCount_ = 0;
    if (empty_) {
        return;
    }
    // The box's words of each lane the box reaches.
    const auto clear = [](Mask& mask, std::int64_t laneLo, std::int64_t laneHi, std::int64_t bitLo,
                          std::int64_t bitHi) {
        if (!mask.used) {
            return;
        }
        mask.used = false;
        for (std::int64_t l = laneLo; l <= laneHi; ++l) {
            std::fill(mask.Lane(l) + (bitLo >> 6), mask.Lane(l) + (bitHi >> 6) + 1, 0);
        }
    };
    clear(rows_, yLo_, yHi_, xLo_, xHi_);
    for (Mask* mask : {&columns_, &falling_, &rising_}) {
        std::int64_t laneLo = 0;
        std::int64_t laneHi = 0;
        LanesInBox(*mask, laneLo, laneHi);
        clear(*mask, laneLo, laneHi, yLo_, yHi_);
    }
    Emptied();
}

} // namespace core
