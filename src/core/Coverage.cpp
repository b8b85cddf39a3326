#include "Coverage.h"

#include "LineSteps.h"
#include "Wide.h"

#include <algorithm>
#include <bit>

namespace core {

namespace {

constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};

// Bits [start, start + n) of a lane, 1 <= n <= 64: two whole-word ORs, the second into the next
// word (or the lane's spare one), with nothing to decide.
inline void SetShortRun(std::uint64_t* lane, std::int64_t start, std::int64_t n) {
    std::uint64_t* word = lane + (start >> 6);
    const auto shift = static_cast<unsigned>(start & 63);
    const std::uint64_t ones = kAllOnes >> (64 - n);
    word[0] |= ones << shift;
    word[1] |= (ones >> 1) >> (63 - shift); // the bits that spill past word[0]; none at shift 0
}

// Bits [start, start + n) of a lane, any n >= 1.
inline void SetRun(std::uint64_t* lane, std::int64_t start, std::int64_t n) {
    std::uint64_t* word = lane + (start >> 6);
    const auto shift = static_cast<unsigned>(start & 63);
    if (shift + n <= 64) {
        *word |= (kAllOnes >> (64 - n)) << shift;
        return;
    }
    *word++ |= kAllOnes << shift;
    n -= 64 - shift;
    for (; n >= 64; n -= 64) {
        *word++ = kAllOnes;
    }
    if (n > 0) {
        *word |= kAllOnes >> (64 - n);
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
// that the loop holds nothing but the run itself.
template <int Dir, int Carry>
void MarkShortRuns(std::uint64_t* lane, std::ptrdiff_t laneStep, std::int64_t bit,
                   std::int64_t remaining, std::int64_t q, std::int64_t rem, std::int64_t twoRise,
                   std::int64_t error) {
    const std::uint64_t onesShort = kAllOnes >> (64 - q);
    const std::uint64_t onesLong = kAllOnes >> (63 - q);
    const std::uint64_t onesDiff = onesShort ^ onesLong;
    while (true) {
        // Without a branch: which runs are longer follows the slope, which a predictor cannot
        // follow. `longer` is all ones for a run of q + 1 steps, zero for one of q.
        const std::int64_t less = error - rem;
        const std::int64_t longer = less >> 63;
        const std::int64_t run = q - longer;
        error = less + (longer & twoRise);
        if (run >= remaining) {
            SetShortRun(lane, Dir > 0 ? bit : bit - (remaining - 1), remaining);
            return;
        }
        const std::uint64_t ones = onesShort ^ (onesDiff & static_cast<std::uint64_t>(longer));
        const std::int64_t start = Dir > 0 ? bit : bit - (run - 1);
        std::uint64_t* word = lane + (start >> 6);
        const auto shift = static_cast<unsigned>(start & 63);
        word[0] |= ones << shift;
        word[1] |= (ones >> 1) >> (63 - shift);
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
    const std::int64_t q = r.twoSteps / r.twoRise;
    const std::int64_t rem = r.twoSteps % r.twoRise;
    // The first run reaches the step at which the error first reaches 2 * steps.
    const std::int64_t first = (r.twoSteps - r.error + r.twoRise - 1) / r.twoRise;
    std::int64_t error = r.error + first * r.twoRise - r.twoSteps;
    std::int64_t n = std::min(first, r.count);
    SetRun(r.lane, start(r.bit, n), n);
    std::int64_t remaining = r.count - n;
    if (remaining == 0) {
        return;
    }
    std::uint64_t* lane = r.lane + r.laneStep;
    std::int64_t bit = r.bit + r.bitDir * (n - r.carry);
    if (q < 64) {
        const auto rest = r.bitDir > 0
                              ? (r.carry != 0 ? MarkShortRuns<1, 1> : MarkShortRuns<1, 0>)
                              : (r.carry != 0 ? MarkShortRuns<-1, 1> : MarkShortRuns<-1, 0>);
        rest(lane, r.laneStep, bit, remaining, q, rem, r.twoRise, error);
        return;
    }
    while (true) {
        const bool longer = error < rem;
        n = std::min(q + (longer ? 1 : 0), remaining);
        error += (longer ? r.twoRise : 0) - rem;
        SetRun(lane, start(bit, n), n);
        remaining -= n;
        if (remaining == 0) {
            return;
        }
        bit += r.bitDir * (n - r.carry);
        lane += r.laneStep;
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
    empty_ = true;
    width = std::max(width, 0);
    height = std::max(height, 0);
    const std::ptrdiff_t diagonals = std::ptrdiff_t{width} + height;
    rows_.Size(height, width);
    columns_.Size(width, height);
    falling_.Size(diagonals, height);
    rising_.Size(diagonals, height);
    tileRowAnd_.assign(static_cast<std::size_t>(rows_.stride), 0);
    tileShift_ = 3;
    while (((width - 1) >> tileShift_) >= kTileStride - 2 ||
           ((height - 1) >> tileShift_) >= kTileStride - 2) {
        ++tileShift_;
    }
    haveFullTiles_ = false;
    markedSinceFold_ = 0;
    pendingCount_ = 0;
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
        const int d = tileDistance_[static_cast<std::size_t>(((y >> tileShift_) + 1) * kTileStride +
                                                            (x >> tileShift_) + 1)];
        return (std::int64_t{d} - 1) * (std::int64_t{1} << tileShift_) - less;
    };
    const std::int64_t r0 = range(ax, ay, 0);
    const std::int64_t r1 = range((ax + mx) >> 1, (ay + my) >> 1, 2);
    const std::int64_t r2 = range(mx, my, 2);
    const std::int64_t r3 = range((mx + bx) >> 1, (my + by) >> 1, 2);
    const std::int64_t r4 = range(bx, by, 0);
    const std::int64_t steps = std::max(std::abs(bx - ax), std::abs(by - ay));
    return inside & (4 * (r0 + r1) >= steps) & (4 * (r1 + r2) >= steps) &
           (4 * (r2 + r3) >= steps) & (4 * (r3 + r4) >= steps);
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
        const auto& [from, to] = pending_[static_cast<std::size_t>(left[static_cast<std::size_t>(i)])];
        Mark(from, to);
    }
}

void LineCoverage::Mark(Point from, Point to) {
    detail::AxisLine line{};
    detail::VisibleSteps visible{};
    bool xMajor = false;
    const PixelBuffer size{nullptr, width_, height_, width_};
    if (!detail::PrepareLine(size, from, to, line, visible, xMajor)) {
        return;
    }
    if (haveFullTiles_ && !NarrowToUncovered(line, visible, xMajor)) {
        return;
    }
    // The first visible pixel and the directions in x and y.
    const std::int64_t major = line.major0 + line.majorDir * visible.first;
    const std::int64_t minor = line.minor0 + line.minorDir * visible.k;
    const std::int64_t x = xMajor ? major : minor;
    const std::int64_t y = xMajor ? minor : major;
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
        lane = xMajor ? y : x;
        laneDir = line.minorDir;
        runs.bit = xMajor ? x : y;
        runs.bitDir = line.majorDir;
    } else {
        runs.twoRise = static_cast<std::int64_t>(2 * (line.steps - line.rise));
        runs.error = twoSteps - 1 - visible.error;
        const bool falling = sx == sy;
        mask = falling ? &falling_ : &rising_;
        lane = falling ? x - y + height_ - 1 : x + y;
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
    std::int64_t x;  // 32.32 at step 0
    std::int64_t y;
    std::int64_t dx; // per step
    std::int64_t dy;
};

inline int LineCoverage::DistanceAt(const Estimate& e, std::int64_t j) const {
    const int shift = 32 + tileShift_;
    const std::int64_t column = (e.x + j * e.dx) >> shift;
    const std::int64_t row = (e.y + j * e.dy) >> shift;
    return tileDistance_[static_cast<std::size_t>((row + 1) * kTileStride + column + 1)];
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
    std::int64_t lastK = 0;
    if (visible.first == 0 && visible.count == static_cast<std::int64_t>(line.steps)) {
        lastK = static_cast<std::int64_t>(line.rise) - (line.bias < 2 * line.rise ? 1 : 0);
    } else {
        const U128 numerator = core::Add(Multiply(2 * static_cast<std::uint64_t>(last), line.rise),
                                         static_cast<std::uint64_t>(visible.error));
        lastK = visible.k + static_cast<std::int64_t>(Divide(numerator, 2 * line.steps));
    }
    const std::int64_t lastMajor = major + line.majorDir * last;
    const std::int64_t lastMinor = line.minor0 + line.minorDir * lastK;
    const auto distance = [this](std::int64_t x, std::int64_t y) -> int {
        return tileDistance_[static_cast<std::size_t>(((y >> tileShift_) + 1) * kTileStride +
                                                      (x >> tileShift_) + 1)];
    };
    const int dFirst = xMajor ? distance(major, minor) : distance(minor, major);
    const int dLast = xMajor ? distance(lastMajor, lastMinor) : distance(lastMinor, lastMajor);

    // Every step before `begin` and every step after `end` lies in full tiles. The walks from
    // either end run side by side, as neither waits on the other.
    bool forward = dFirst >= 2;
    bool backward = dLast >= 2;
    std::int64_t begin = forward ? (dFirst - 1) * side - 2 : 0;
    std::int64_t end = backward ? last - ((dLast - 1) * side - 2) : last;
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
                begin += forward ? (d - 1) * side - 2 : 0;
            }
            if (backward) {
                const int d = DistanceAt(e, end);
                backward = d >= 2;
                end -= backward ? (d - 1) * side - 2 : 0;
            }
        }
        if (begin > end) {
            return false;
        }
    }
    if (begin == 0 && end == last) {
        return true;
    }
    // The walk's state at step `begin`: the quotient and remainder of error + 2 * begin * rise.
    const auto b = static_cast<std::uint64_t>(begin);
    const std::uint64_t twoSteps = 2 * line.steps;
    const U128 numerator =
        core::Add(Multiply(2 * b, line.rise), static_cast<std::uint64_t>(visible.error));
    const std::uint64_t k = Divide(numerator, twoSteps);
    visible.first += begin;
    visible.count = end - begin + 1;
    visible.k += static_cast<std::int64_t>(k);
    visible.error = static_cast<std::int64_t>(Subtract(numerator, Multiply(k, twoSteps)).lo);
    return true;
}

void LineCoverage::FindFullTiles() {
    const std::int64_t h = height_;
    FoldIntoRows(columns_, xLo_, xHi_, 0, 0);
    FoldIntoRows(falling_, xLo_ - yHi_ + h - 1, xHi_ - yLo_ + h - 1, 1, 1 - h);
    FoldIntoRows(rising_, xLo_ + yLo_, xHi_ + yHi_, -1, 0);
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

// The columns, falling and rising masks hold bit y of lane l for the pixel at row y and column
//     l + slope * y + offset,
// with (slope, offset) (0, 0), (1, 1 - height) and (-1, 0). Blocks of 64 lanes by 64 rows are
// transposed into 64 row words and ORed into the rows mask there; the block is zeroed as it is
// read, so the mask is empty afterwards.
void LineCoverage::FoldIntoRows(Mask& mask, std::ptrdiff_t laneLo, std::ptrdiff_t laneHi,
                                int slope, std::int64_t offset) {
    if (!mask.used) {
        return;
    }
    mask.used = false;
    laneLo = std::max<std::ptrdiff_t>(laneLo, 0);
    laneHi = std::min<std::ptrdiff_t>(laneHi, mask.lanes - 1);
    for (std::int64_t band = yLo_ >> 6; band <= yHi_ >> 6; ++band) {
        for (std::ptrdiff_t block = laneLo >> 6; block <= laneHi >> 6; ++block) {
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
                    OrShifted(rows_.Lane(row), block * 64 + slope * row + offset, m[i]);
                }
            }
        }
    }
}

void LineCoverage::PaintOnto(const PixelBuffer& buffer, std::uint32_t pixel) {
    SiftPending();
    if (empty_) {
        return;
    }
    const std::int64_t h = height_;
    FoldIntoRows(columns_, xLo_, xHi_, 0, 0);
    FoldIntoRows(falling_, xLo_ - yHi_ + h - 1, xHi_ - yLo_ + h - 1, 1, 1 - h);
    FoldIntoRows(rising_, xLo_ + yLo_, xHi_ + yHi_, -1, 0);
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
    empty_ = true;
    haveFullTiles_ = false;
    markedSinceFold_ = 0;
}

void LineCoverage::Discard() {
    pendingCount_ = 0;
    if (empty_) {
        return;
    }
    const std::int64_t h = height_;
    const auto clear = [](Mask& mask, std::int64_t laneLo, std::int64_t laneHi,
                              std::int64_t bitLo, std::int64_t bitHi) {
        if (!mask.used) {
            return;
        }
        mask.used = false;
        laneLo = std::max<std::int64_t>(laneLo, 0);
        laneHi = std::min<std::int64_t>(laneHi, mask.lanes - 1);
        for (std::int64_t l = laneLo; l <= laneHi; ++l) {
            std::fill(mask.Lane(l) + (bitLo >> 6), mask.Lane(l) + (bitHi >> 6) + 1, 0);
        }
    };
    clear(rows_, yLo_, yHi_, xLo_, xHi_);
    clear(columns_, xLo_, xHi_, yLo_, yHi_);
    clear(falling_, xLo_ - yHi_ + h - 1, xHi_ - yLo_ + h - 1, yLo_, yHi_);
    clear(rising_, xLo_ + yLo_, xHi_ + yHi_, yLo_, yHi_);
    empty_ = true;
    haveFullTiles_ = false;
    markedSinceFold_ = 0;
}

} // namespace core
