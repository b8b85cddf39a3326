#include "CoverageMasks.h"

#include "BitRuns.h"
#include "LineSteps.h"

#include <algorithm>
#include <initializer_list>

namespace core::detail {

void CoverageMasks::Mask::Size(std::ptrdiff_t laneCount, int bitCount) {
    // Whole blocks of 64 lanes, so that folding never reads past the end.
    lanes = (laneCount + 63) / 64 * 64;
    stride = (bitCount + 63) / 64 + 1;
    bits.assign(static_cast<std::size_t>(lanes * stride), 0);
    used = false;
}

void CoverageMasks::Reset(int width, int height) {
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
    tiles_.Size(width, height);
    seen_.assign(kSeenSlots, {});
    seenCount_ = 0;
    width_ = width;
    height_ = height;
}

void CoverageMasks::Add(Point from, Point to) {
    if (!tiles_.Known()) {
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

void CoverageMasks::SiftPending() {
    std::array<int, kBatch> left{};
    int count = 0;
    for (int i = 0; i < pendingCount_; ++i) {
        const auto& [from, to] = pending_[static_cast<std::size_t>(i)];
        left[static_cast<std::size_t>(count)] = i;
        count += tiles_.Vouched(from, to) ? 0 : 1;
    }
    pendingCount_ = 0;
    for (int i = 0; i < count; ++i) {
        const auto& [from, to] =
            pending_[static_cast<std::size_t>(left[static_cast<std::size_t>(i)])];
        Mark(from, to);
    }
}

// Marks the visible steps as runs in the mask where the line has the fewest; a line of a few
// steps, one bit a step in the rows mask.
void CoverageMasks::MarkSteps(const AxisLine& line, const VisibleSteps& visible, bool xMajor) {
    // The first visible pixel and the directions in x and y.
    std::int64_t x = 0;
    std::int64_t y = 0;
    FirstPixel(line, visible, xMajor, x, y);
    const int sx = xMajor ? line.majorDir : line.minorDir;
    const int sy = xMajor ? line.minorDir : line.majorDir;
    const auto twoSteps = static_cast<std::int64_t>(2 * line.steps);
    if (visible.count <= kFewSteps) {
        // The steps as DrawLine walks them: no division to find the runs.
        const auto twoRise = static_cast<std::int64_t>(2 * line.rise);
        const int majorX = xMajor ? sx : 0;
        const int majorY = xMajor ? 0 : sy;
        std::int64_t error = visible.error;
        rows_.used = true;
        for (std::int64_t i = 0; i < visible.count; ++i) {
            rows_.Lane(y)[x >> 6] |= std::uint64_t{1} << (x & 63);
            x += majorX;
            y += majorY;
            error += twoRise;
            if (error >= twoSteps) {
                error -= twoSteps;
                x += sx - majorX;
                y += sy - majorY;
            }
        }
        return;
    }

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
}

bool CoverageMasks::MarkedBefore(Point from, Point to) {
    // A free slot holds a line of no length, which is never marked.
    const auto key = [](Point p) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.x)) << 32 |
               static_cast<std::uint32_t>(p.y);
    };
    std::uint64_t hash = key(from) * 0x9E3779B97F4A7C15ull ^ key(to) * 0xC2B2AE3D27D4EB4Full;
    hash ^= hash >> 29;
    for (std::size_t slot = hash & (kSeenSlots - 1);; slot = (slot + 1) & (kSeenSlots - 1)) {
        std::pair<Point, Point>& entry = seen_[slot];
        if (entry.first == from && entry.second == to) {
            return true;
        }
        if (entry.first == entry.second) {
            if (2 * ++seenCount_ > kSeenSlots) {
                ForgetSeen();
                seenCount_ = 1;
                slot = hash & (kSeenSlots - 1);
            }
            seen_[slot] = {from, to};
            return false;
        }
    }
}

void CoverageMasks::ForgetSeen() {
    if (seenCount_ > 0) {
        std::fill(seen_.begin(), seen_.end(), std::pair<Point, Point>{});
        seenCount_ = 0;
    }
}

void CoverageMasks::Mark(Point from, Point to) {
    AxisLine line{};
    VisibleSteps visible{};
    bool xMajor = false;
    if (!PrepareLine(width_, height_, from, to, line, visible, xMajor)) {
        return;
    }
    if (visible.count >= kRepeatSteps && MarkedBefore(from, to)) {
        return;
    }
    std::int64_t marked = 0;
    if (tiles_.Known()) {
        FullTiles::StepRanges ranges;
        const int count = tiles_.Uncovered(line, visible, xMajor, ranges);
        if (count == 0) {
            return;
        }
        for (int i = 0; i < count; ++i) {
            MarkSteps(line, ranges[static_cast<std::size_t>(i)], xMajor);
            marked += ranges[static_cast<std::size_t>(i)].count;
        }
    } else {
        MarkSteps(line, visible, xMajor);
        marked = visible.count;
    }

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
    markedSinceFold_ += marked;
    // The first look waits until the surface can have filled up in places.
    const std::int64_t surfaces = tiles_.Known() ? foldAfter_ : kFirstFoldAfter;
    if (markedSinceFold_ >= surfaces * width_ * height_) {
        FindFullTiles();
    }
}

void CoverageMasks::LanesInBox(const Mask& mask, std::int64_t& lo, std::int64_t& hi) const {
    lo = std::max<std::int64_t>(0, std::min(mask.LaneOf(xLo_, yLo_), mask.LaneOf(xLo_, yHi_)));
    hi = std::min<std::int64_t>(mask.lanes - 1,
                                std::max(mask.LaneOf(xHi_, yLo_), mask.LaneOf(xHi_, yHi_)));
}

// Blocks of 64 lanes by 64 rows are transposed into 64 row words and ORed into the rows mask
// there, where bit y of lane l is column l + slope * y + offset; the block is zeroed as it is
// read.
void CoverageMasks::FoldIntoRows(Mask& mask) {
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

void CoverageMasks::FoldAllIntoRows() {
    FoldIntoRows(columns_);
    FoldIntoRows(falling_);
    FoldIntoRows(rising_);
}

void CoverageMasks::Emptied() {
    empty_ = true;
    foldAfter_ = kFoldAfter;
    fullTiles_ = 0;
    ForgetSeen();
    tiles_.Forget();
    markedSinceFold_ = 0;
}

void CoverageMasks::Settle() {
    SiftPending();
}

void CoverageMasks::FindFullTiles() {
    FoldAllIntoRows();
    const int full = tiles_.Find(rows_.bits.data(), rows_.stride);
    foldAfter_ = full > fullTiles_ ? kFoldAfter : std::min(2 * foldAfter_, kMostFoldAfter);
    fullTiles_ = full;
    markedSinceFold_ = 0;
}

void CoverageMasks::RowsTaken() {
    rows_.used = false;
    Emptied();
}

void CoverageMasks::Discard() {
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

} // namespace core::detail
