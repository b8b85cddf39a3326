// Runs of bits in the coverage's masks: setting them, marking a line's runs, and turning 64 x 64
// blocks of bits round so that the masks can be gathered into rows. A mask is a set of lanes, each
// a line of 64-bit words in which bit b is bit (b & 63) of word b >> 6, with one spare word at its
// end so that a run of up to 64 bits can always be written as two whole-word ORs.
#pragma once

#include "LineSteps.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace core::detail {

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
inline void MarkShortRuns(std::uint64_t* lane, std::ptrdiff_t laneStep, std::int64_t bit,
                          std::int64_t remaining, const RunLengths& runs) {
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

inline void MarkRuns(const Runs& r) {
    const auto start = [&r](std::int64_t bit, std::int64_t n) {
        return r.bitDir > 0 ? bit : bit - (n - 1);
    };
    if (r.twoRise == 0) { // one lane throughout: a single run
        SetRun(r.lane, start(r.bit, r.count), r.count);
        return;
    }
    RunLengths runs(r.twoSteps, r.twoRise, r.error);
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
inline void Transpose64(std::uint64_t (&m)[64]) {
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

} // namespace core::detail
