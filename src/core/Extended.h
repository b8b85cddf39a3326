// Real numbers with a 64-bit significand, carried in integers: the few operations of the turning
// arithmetic that a double cannot settle, done exactly as a 64-bit-significand unit does them
// (each result rounded to 64 significant bits, to nearest, ties to even), on every target.
#pragma once

#include "BitCast.h"
#include "Wide.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace core {

// (-1)^negative * significand * 2^exponent. A non-zero value keeps the significand's top bit set;
// zero has a zero significand. The exponent is unbounded in practice: nothing here comes near
// overflow or underflow.
struct Extended {
    std::uint64_t significand = 0;
    int exponent = 0;
    bool negative = false;

    friend constexpr bool operator==(const Extended&, const Extended&) = default;
};

namespace extended_detail {

// Rounds magnitude * 2^exponent to 64 significant bits. `sticky` says that the true magnitude
// lies strictly above `magnitude` by less than one unit of its last place; it is only ever set
// with a magnitude of at least 2^64, so the unit lies below the kept bits.
constexpr Extended Round(U128 magnitude, int exponent, bool negative, bool sticky = false) {
    if (magnitude.hi == 0) {
        if (magnitude.lo == 0) {
            return Extended{0, 0, negative};
        }
        const int shift = std::countl_zero(magnitude.lo);
        return Extended{magnitude.lo << shift, exponent - shift, negative};
    }
    // Keep the top 64 bits; the dropped ones decide the rounding.
    const int dropped = 64 - std::countl_zero(magnitude.hi); // 1..64
    const std::uint64_t kept =
        dropped == 64 ? magnitude.hi : (magnitude.hi << (64 - dropped)) | (magnitude.lo >> dropped);
    const std::uint64_t rest = dropped == 64 ? magnitude.lo : magnitude.lo << (64 - dropped);
    // rest is the dropped part scaled to a 64-bit fraction of one unit; 2^63 is exactly a half.
    constexpr std::uint64_t Half = std::uint64_t{1} << 63;
    const bool up = rest > Half || (rest == Half && (sticky || (kept & 1) != 0));
    if (!up) {
        return Extended{kept, exponent + dropped, negative};
    }
    if (kept == ~std::uint64_t{0}) { // carries into a new top bit
        return Extended{Half, exponent + dropped + 1, negative};
    }
    return Extended{kept + 1, exponent + dropped, negative};
}

} // namespace extended_detail

// Exact conversions.
constexpr Extended ExtendedFromMagnitude(std::uint64_t magnitude, bool negative) {
    return extended_detail::Round(U128{0, magnitude}, 0, negative);
}

constexpr Extended ExtendedFromInteger(std::int64_t value) {
    const auto magnitude =
        value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    return ExtendedFromMagnitude(magnitude, value < 0);
}

constexpr Extended ExtendedFromDouble(double value) {
    const auto bits = BitCast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0) { // zero or subnormal
        return extended_detail::Round(U128{0, fraction}, -1074, negative);
    }
    return extended_detail::Round(U128{0, fraction | std::uint64_t{1} << 52}, biased - 1075,
                                  negative);
}

// The nearest double, ties to even; for values in the normal range of a double.
constexpr double ToDouble(const Extended& value) {
    if (value.significand == 0) {
        return value.negative ? -0.0 : 0.0;
    }
    std::uint64_t kept = value.significand >> 11;
    const std::uint64_t rest = value.significand & 0x7FF;
    int exponent = value.exponent + 11; // value = kept * 2^exponent, kept in [2^52, 2^53)
    if (rest > 0x400 || (rest == 0x400 && (kept & 1) != 0)) {
        if (++kept == std::uint64_t{1} << 53) {
            kept >>= 1;
            ++exponent;
        }
    }
    const auto biased = static_cast<std::uint64_t>(exponent + 1075);
    return BitCast<double>((value.negative ? std::uint64_t{1} << 63 : 0) | biased << 52 |
                           (kept & ((std::uint64_t{1} << 52) - 1)));
}

constexpr Extended Multiply(const Extended& a, const Extended& b) {
    return extended_detail::Round(Multiply(a.significand, b.significand), a.exponent + b.exponent,
                                  a.negative != b.negative);
}

constexpr Extended Add(Extended a, Extended b) {
    if (b.significand == 0) {
        return a.significand == 0 ? Extended{0, 0, a.negative && b.negative} : a;
    }
    if (a.significand == 0) {
        return b;
    }
    // Let a be the larger in magnitude.
    if (b.exponent > a.exponent || (b.exponent == a.exponent && b.significand > a.significand)) {
        const Extended swap = a;
        a = b;
        b = swap;
    }
    // Both significands in a 128-bit window whose top half holds a's: the 64 bits below give
    // room to round exactly, and whatever of b falls below the window only sets `sticky`.
    const U128 big{a.significand, 0};
    const int shift = a.exponent - b.exponent;
    U128 small{};
    bool sticky = false;
    if (shift == 0) {
        small = U128{b.significand, 0};
    } else if (shift < 64) {
        small = U128{b.significand >> shift, b.significand << (64 - shift)};
    } else if (shift < 128) {
        small = U128{0, shift == 64 ? b.significand : b.significand >> (shift - 64)};
        sticky = shift > 64 && (b.significand << (128 - shift)) != 0;
    } else {
        sticky = true;
    }
    const int exponent = a.exponent - 64;
    if (a.negative == b.negative) {
        const U128 sum = Add(big, small);
        if (sum.hi < big.hi) { // carried out of the window: halve it, keeping the lost bit sticky
            const U128 halved{(sum.hi >> 1) | std::uint64_t{1} << 63,
                              (sum.hi << 63) | (sum.lo >> 1)};
            return extended_detail::Round(halved, exponent + 1, a.negative,
                                          sticky || (sum.lo & 1) != 0);
        }
        return extended_detail::Round(sum, exponent, a.negative, sticky);
    }
    // A true b just above `small` leaves a true difference just below big - small: take one unit
    // less and keep the fraction sticky. With sticky set, shift > 64, so the difference stays
    // above 2^126 and Round's precondition holds.
    const U128 difference = Subtract(Subtract(big, small), sticky ? 1 : 0);
    if (difference == U128{}) {
        return Extended{};
    }
    return extended_detail::Round(difference, exponent, a.negative, sticky);
}

// Truncated toward zero to a whole number; the magnitude saturates at 2^63 - 1.
constexpr std::int64_t TruncateToInt64(const Extended& value) {
    std::uint64_t magnitude = 0;
    if (value.exponent >= 0) {
        magnitude = value.significand == 0 ? 0 : ~std::uint64_t{0} >> 1;
    } else if (value.exponent > -64) {
        magnitude = std::min(value.significand >> -value.exponent, ~std::uint64_t{0} >> 1);
    }
    const auto whole = static_cast<std::int64_t>(magnitude);
    return value.negative ? -whole : whole;
}

} // namespace core
