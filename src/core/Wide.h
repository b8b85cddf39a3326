// Unsigned 128-bit values from two 64-bit halves: the few operations that exact geometry needs
// where a product of two 64-bit values does not fit in 64 bits. Plain C++, the same on every
// target.
#pragma once

#include <compare>
#include <cstdint>

namespace core {

struct U128 {
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;

    friend constexpr bool operator==(const U128&, const U128&) = default;
    friend constexpr std::strong_ordering operator<=>(const U128& a, const U128& b) {
        return a.hi != b.hi ? a.hi <=> b.hi : a.lo <=> b.lo;
    }
};

// a * b, exact: four 32 x 32 -> 64-bit partial products, or one when both fit in 32 bits, as
// they do for lines of any bitmap's size.
constexpr U128 Multiply(std::uint64_t a, std::uint64_t b) {
    if (((a | b) >> 32) == 0) {
        return U128{0, a * b};
    }
    const std::uint64_t aLo = a & 0xFFFFFFFFu;
    const std::uint64_t aHi = a >> 32;
    const std::uint64_t bLo = b & 0xFFFFFFFFu;
    const std::uint64_t bHi = b >> 32;
    const std::uint64_t low = aLo * bLo;
    const std::uint64_t cross1 = aHi * bLo;
    const std::uint64_t cross2 = aLo * bHi;
    // The middle column: at most three 32-bit values, so it cannot overflow 64 bits.
    const std::uint64_t middle = (low >> 32) + (cross1 & 0xFFFFFFFFu) + (cross2 & 0xFFFFFFFFu);
    return U128{aHi * bHi + (cross1 >> 32) + (cross2 >> 32) + (middle >> 32),
                (middle << 32) | (low & 0xFFFFFFFFu)};
}

constexpr U128 Add(U128 a, std::uint64_t b) {
    const std::uint64_t lo = a.lo + b;
    return U128{a.hi + (lo < b ? 1 : 0), lo};
}

constexpr U128 Add(U128 a, U128 b) {
    const std::uint64_t lo = a.lo + b.lo;
    return U128{a.hi + b.hi + (lo < b.lo ? 1 : 0), lo};
}

// a - b for a >= b.
constexpr U128 Subtract(U128 a, std::uint64_t b) {
    return U128{a.hi - (a.lo < b ? 1 : 0), a.lo - b};
}

constexpr U128 Subtract(U128 a, U128 b) {
    return U128{a.hi - b.hi - (a.lo < b.lo ? 1 : 0), a.lo - b.lo};
}

// floor(n / d) for d > 0 and n.hi < d, which keeps the quotient below 2^64: binary long division.
constexpr std::uint64_t Divide(U128 n, std::uint64_t d) {
    if (n.hi == 0) {
        return n.lo / d;
    }
    std::uint64_t remainder = n.hi;
    std::uint64_t quotient = 0;
    for (int bit = 63; bit >= 0; --bit) {
        const bool carry = (remainder >> 63) != 0;
        remainder = (remainder << 1) | ((n.lo >> bit) & 1);
        quotient <<= 1;
        if (carry || remainder >= d) {
            remainder -= d;
            quotient |= 1;
        }
    }
    return quotient;
}

} // namespace core
