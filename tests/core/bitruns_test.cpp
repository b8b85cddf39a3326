// The coverage's bit-run routines against the plain statement of what each does, bit by bit:
// runs set at every offset in a word and across words, a line's runs in each of the four ways a
// mask can carry them, and the 64 x 64 transpose.
#include "BitRuns.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using core::detail::MarkRuns;
using core::detail::OrRun;
using core::detail::OrShifted;
using core::detail::Runs;
using core::detail::SetRun;
using core::detail::Transpose64;

constexpr int kWords = 6; // a lane of five words and its spare

bool Bit(const std::vector<std::uint64_t>& lane, std::int64_t bit) {
    return ((lane[static_cast<std::size_t>(bit >> 6)] >> (bit & 63)) & 1) != 0;
}

// SetRun and OrRun set exactly bits [start, start + n) over what the lane already holds.
TEST(BitRuns, RunsSetExactlyTheirBits) {
    struct Case {
        std::int64_t start;
        std::int64_t n;
    };
    const Case cases[] = {{0, 1},   {0, 64},  {63, 1},  {63, 2},   {1, 63},   {1, 64},
                          {64, 64}, {70, 1},  {5, 59},  {5, 60},   {31, 130}, {0, 320},
                          {200, 2}, {127, 3}, {60, 65}, {128, 191}};
    const std::uint64_t backgrounds[] = {0, 0x8000000000000001ull, 0x5555555555555555ull};
    for (const Case& c : cases) {
        for (const std::uint64_t background : backgrounds) {
            std::vector<std::uint64_t> set(kWords, background);
            SetRun(set.data(), c.start, c.n);
            std::vector<std::uint64_t> ored(kWords, background);
            if (c.n <= 64) {
                OrRun(ored.data(), c.start, core::detail::LowBits(c.n));
            }
            for (std::int64_t bit = 0; bit < 64 * kWords; ++bit) {
                const bool inRun = bit >= c.start && bit < c.start + c.n;
                const bool before = ((background >> (bit & 63)) & 1) != 0;
                ASSERT_EQ(Bit(set, bit), inRun || before)
                    << "SetRun(" << c.start << ", " << c.n << ") bit " << bit;
                if (c.n <= 64) {
                    ASSERT_EQ(Bit(ored, bit), inRun || before)
                        << "OrRun(" << c.start << ", " << c.n << ") bit " << bit;
                }
            }
        }
    }
}

// A line's runs as MarkRuns lays them into a mask of lanes, against the steps themselves: step i
// of the line sits in lane k(i) (from the first) at bit bit0 + dir * (i - carry * k(i)), with
//     k(i) = floor((2 * i * rise + error) / (2 * steps)).
TEST(BitRuns, LineRunsLandOnTheirSteps) {
    struct Case {
        std::int64_t steps;
        std::int64_t rise;
        std::int64_t error;
        std::int64_t count;
        int bitDir;
        int carry;
    };
    const Case cases[] = {
        {10, 0, 9, 10, 1, 0},      {10, 0, 10, 7, -1, 0},      {100, 1, 99, 100, 1, 0},
        {100, 50, 99, 100, 1, 0},  {100, 50, 100, 100, -1, 0}, {300, 2, 5, 280, 1, 0},
        {300, 2, 599, 300, -1, 0}, {77, 30, 40, 77, 1, 1},     {77, 30, 40, 77, -1, 1},
        {500, 7, 0, 450, 1, 0},    {500, 3, 999, 200, -1, 0},  {130, 1, 129, 130, 1, 1},
        {64, 1, 63, 64, 1, 0},     {65, 1, 64, 65, -1, 0},     {129, 2, 128, 129, 1, 0},
        {63, 1, 62, 63, -1, 0},    {126, 2, 125, 126, 1, 1},
    };
    constexpr int kLanes = 64;
    constexpr std::ptrdiff_t kStride = 16;
    for (const Case& c : cases) {
        for (const int laneDir : {1, -1}) {
            std::vector<std::uint64_t> mask(kLanes * kStride, 0);
            const std::int64_t firstLane = laneDir > 0 ? 2 : kLanes - 3;
            const std::int64_t bit0 = c.bitDir > 0 ? 3 : 64 * (kStride - 1) - 4;
            Runs runs{};
            runs.lane = mask.data() + firstLane * kStride;
            runs.laneStep = laneDir * kStride;
            runs.bit = bit0;
            runs.bitDir = c.bitDir;
            runs.carry = c.carry;
            runs.twoSteps = 2 * c.steps;
            runs.twoRise = 2 * c.rise;
            runs.error = c.error;
            runs.count = c.count;
            MarkRuns(runs);

            std::set<std::pair<std::int64_t, std::int64_t>> expected;
            for (std::int64_t i = 0; i < c.count; ++i) {
                const std::int64_t k = (2 * i * c.rise + c.error) / (2 * c.steps);
                expected.insert({firstLane + laneDir * k, bit0 + c.bitDir * (i - c.carry * k)});
            }
            for (std::int64_t lane = 0; lane < kLanes; ++lane) {
                const std::vector<std::uint64_t> words(mask.begin() + lane * kStride,
                                                       mask.begin() + (lane + 1) * kStride);
                for (std::int64_t bit = 0; bit < 64 * kStride; ++bit) {
                    ASSERT_EQ(Bit(words, bit), expected.count({lane, bit}) == 1)
                        << "steps " << c.steps << " rise " << c.rise << " error " << c.error
                        << " count " << c.count << " bitDir " << c.bitDir << " carry " << c.carry
                        << " laneDir " << laneDir << ": lane " << lane << " bit " << bit;
                }
            }
        }
    }
}

// Bit j of word i ends as bit i of word j, for matrices with one bit set, a row or a column, and
// random ones.
TEST(BitRuns, TransposeSwapsRowsAndColumns) {
    std::mt19937_64 rng(64);
    std::vector<std::vector<std::uint64_t>> matrices;
    for (const auto& [i, j] : {std::pair{0, 0}, std::pair{0, 63}, std::pair{63, 0},
                               std::pair{17, 42}, std::pair{63, 63}}) {
        std::vector<std::uint64_t> m(64, 0);
        m[static_cast<std::size_t>(i)] = std::uint64_t{1} << j;
        matrices.push_back(m);
    }
    std::vector<std::uint64_t> row(64, 0);
    row[5] = ~std::uint64_t{0};
    matrices.push_back(row);
    matrices.push_back(std::vector<std::uint64_t>(64, std::uint64_t{1} << 9));
    for (int n = 0; n < 4; ++n) {
        std::vector<std::uint64_t> m(64);
        for (std::uint64_t& word : m) {
            word = rng();
        }
        matrices.push_back(m);
    }
    for (const std::vector<std::uint64_t>& before : matrices) {
        std::uint64_t m[64];
        std::copy(before.begin(), before.end(), m);
        Transpose64(m);
        for (int i = 0; i < 64; ++i) {
            for (int j = 0; j < 64; ++j) {
                ASSERT_EQ((m[j] >> i) & 1, (before[static_cast<std::size_t>(i)] >> j) & 1)
                    << "bit " << j << " of word " << i;
            }
        }
    }
}

// OrShifted ORs a word in at any column, the bits left of column 0 dropped.
TEST(BitRuns, ShiftedWordsLandAtTheirColumn) {
    const std::uint64_t word = 0xF00000000000000Full | (std::uint64_t{1} << 31);
    for (const std::int64_t column : {-70, -64, -63, -1, 0, 1, 31, 63, 64, 65, 200}) {
        std::vector<std::uint64_t> row(kWords, 0);
        OrShifted(row.data(), column, word);
        for (std::int64_t bit = 0; bit < 64 * kWords; ++bit) {
            const std::int64_t source = bit - column;
            const bool expected = source >= 0 && source < 64 && ((word >> source) & 1) != 0;
            ASSERT_EQ(Bit(row, bit), expected) << "column " << column << " bit " << bit;
        }
    }
}

} // namespace
