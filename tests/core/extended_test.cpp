// 64-bit-significand arithmetic in integers, and the 128-bit helpers under it: rounding to
// nearest with ties to even, carries, cancellation, and far-apart operands. Where the host has
// the reference unit (x86-64 with glibc), random operands are compared with it bit for bit.
#include "Extended.h"
#include "TurnPointReference.h"
#include "Wide.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

namespace {

using core::Extended;
using core::U128;

constexpr std::uint64_t Top = std::uint64_t{1} << 63;
constexpr std::uint64_t All = ~std::uint64_t{0};

TEST(Wide, MultiplyFormsTheFull128BitProduct) {
    struct Case {
        std::uint64_t a;
        std::uint64_t b;
        U128 product;
    };
    const Case cases[] = {
        {0, All, {0, 0}},
        {All, 1, {0, All}},
        {All, All, {All - 1, 1}}, // (2^64 - 1)^2 = 2^128 - 2^65 + 1
        {Top, 2, {1, 0}},
        {0xFFFFFFFF, 0xFFFFFFFF, {0, 0xFFFFFFFE00000001}},
        {0x123456789ABCDEF0, 0x0FEDCBA987654321, {0x0121FA00AD77D742, 0x2236D88FE5618CF0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(core::Multiply(c.a, c.b), c.product) << std::hex << c.a << " * " << c.b;
    }
}

TEST(Wide, DivideFloorsWhenTheQuotientFits) {
    struct Case {
        U128 n;
        std::uint64_t d;
        std::uint64_t quotient;
    };
    const Case cases[] = {
        {{0, 17}, 5, 3},
        {{1, 0}, 2, Top},
        {{1, 0}, 3, 0x5555555555555555},
        {{2, 5}, 3, 0xAAAAAAAAAAAAAAAC},    // (2^65 + 5) / 3
        {{All - 1, 1}, All, All},           // (2^64 - 1)^2 / (2^64 - 1)
        {{4, 0}, 0x200000000, 0x200000000}, // 2^66 / 2^33
    };
    for (const Case& c : cases) {
        EXPECT_EQ(core::Divide(c.n, c.d), c.quotient) << std::hex << c.n.hi << ":" << c.n.lo;
    }
}

// A value from its integer parts, for readable cases.
constexpr Extended E(std::uint64_t significand, int exponent, bool negative = false) {
    return Extended{significand, exponent, negative};
}

TEST(Extended, ConversionsAreExact) {
    EXPECT_EQ(core::ExtendedFromInteger(0), Extended{});
    EXPECT_EQ(core::ExtendedFromInteger(1), E(Top, -63));
    EXPECT_EQ(core::ExtendedFromInteger(-3), E(Top | Top >> 1, -62, true));
    EXPECT_EQ(core::ExtendedFromInteger(std::numeric_limits<std::int64_t>::min()), E(Top, 0, true));
    EXPECT_EQ(core::ExtendedFromDouble(0.75), E(Top | Top >> 1, -64));
    EXPECT_EQ(core::ExtendedFromDouble(-0x1p-1074), E(Top, -1137, true));
    EXPECT_EQ(core::ExtendedFromDouble(-0.0), E(0, 0, true));
    for (const double d : {1.0, -2.5, 0x1.fffffffffffffp1023, 0x1p-1022, 57.295779513082323}) {
        EXPECT_EQ(core::ToDouble(core::ExtendedFromDouble(d)), d) << d;
    }
}

TEST(Extended, RoundsToNearestWithTiesToEven) {
    using core::extended_detail::Round;
    struct Case {
        U128 magnitude;
        bool sticky;
        Extended expected;
    };
    const Case cases[] = {
        {{1, 0}, false, E(Top, 1)},      // 2^64: exact
        {{1, 1}, false, E(Top, 1)},      // 2^64 + 1: a tie, to the even 2^64
        {{1, 3}, false, E(Top | 2, 1)},  // 2^64 + 3: a tie, to the even 2^64 + 4
        {{1, 1}, true, E(Top | 1, 1)},   // just above the tie: up
        {{1, 2}, false, E(Top | 1, 1)},  // exact
        {{All, All}, false, E(Top, 65)}, // rounds up into a new top bit
        {{1, All}, false, E(Top, 2)},    // 2^65 - 1: a tie, up to the even 2^65
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.magnitude.hi << ":" << c.magnitude.lo);
        const Extended rounded = Round(c.magnitude, 0, false, c.sticky);
        // Compare values, not representations: the expected ones are written loosely.
        EXPECT_EQ(rounded, Round(U128{0, c.expected.significand}, c.expected.exponent, false));
    }
}

TEST(Extended, AddCarriesCancelsAndKeepsFarOperandsSticky) {
    const Extended one = core::ExtendedFromInteger(1);
    const Extended tiny = core::ExtendedFromDouble(0x1p-100);
    struct Case {
        Extended a;
        Extended b;
        Extended sum;
    };
    const Case cases[] = {
        {one, core::ExtendedFromInteger(-1), Extended{}},
        {E(All, 0), one, E(Top, 1)}, // carries out of the significand
        {E(All, 0), E(All, 0), E(All, 1)},
        {one, tiny, one},                                // far below half a unit
        {one, core::ExtendedFromDouble(-0x1p-100), one}, // far below half a unit under 1
        {one, core::ExtendedFromDouble(-0x1p-65), one},  // a tie below 1, to the even 1
        {one, core::ExtendedFromDouble(-(0x1p-65 + 0x1p-100)), E(All, -64)}, // past that tie
        {one, core::ExtendedFromDouble(0x1p-64), one}, // half a unit, tie to even
        {E(Top | 1, -63), core::ExtendedFromDouble(0x1p-64), E(Top | 2, -63)}, // tie, up to even
        {one, core::ExtendedFromDouble(0x1p-64 + 0x1p-110), E(Top | 1, -63)},  // past the tie
        {core::ExtendedFromInteger(-7), core::ExtendedFromDouble(2.5),
         core::ExtendedFromDouble(-4.5)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(core::Add(c.a, c.b), c.sum);
        EXPECT_EQ(core::Add(c.b, c.a), c.sum);
    }
}

TEST(Extended, MultiplyAndTruncate) {
    const Extended third = E(0xAAAAAAAAAAAAAAAB, -65); // 1/3 rounded
    EXPECT_EQ(core::Multiply(third, core::ExtendedFromInteger(3)), E(Top, -63));
    EXPECT_EQ(core::Multiply(core::ExtendedFromInteger(-2), core::ExtendedFromDouble(0.25)),
              core::ExtendedFromDouble(-0.5));
    EXPECT_EQ(core::TruncateToInt64(core::ExtendedFromDouble(-2.75)), -2);
    EXPECT_EQ(core::TruncateToInt64(core::ExtendedFromDouble(0.999)), 0);
    EXPECT_EQ(core::TruncateToInt64(core::ExtendedFromDouble(0x1p70)),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(core::TruncateToInt64(E(Top, 0, true)), -std::numeric_limits<std::int64_t>::max());
}

#if QUORVEL_HAS_REFERENCE_STEPS

long double ToLongDouble(const Extended& value) {
    const long double magnitude =
        ldexpl(static_cast<long double>(value.significand), value.exponent);
    return value.negative ? -magnitude : magnitude;
}

// Operands of every kind: random significands, exponents near each other and far apart, values
// near powers of two and with long runs of ones, both signs.
Extended RandomOperand(std::mt19937_64& random) {
    std::uint64_t significand = random() | Top;
    switch (random() % 4) {
    case 0:
        significand = All << (random() % 64);
        break;
    case 1:
        significand = Top | (random() % 4);
        break;
    default:
        break;
    }
    const int exponent = static_cast<int>(random() % 160) - 80 - 63;
    return Extended{significand, exponent, (random() & 1) != 0};
}

TEST(Extended, MatchesTheHostsExtendedUnitOnRandomOperands) {
    std::mt19937_64 random(11);
    for (int i = 0; i < 1000000; ++i) {
        const Extended a = RandomOperand(random);
        const Extended b = RandomOperand(random);
        const long double sum = ToLongDouble(a) + ToLongDouble(b);
        const long double product = ToLongDouble(a) * ToLongDouble(b);
        ASSERT_EQ(ToLongDouble(core::Add(a, b)), sum) << i;
        ASSERT_EQ(ToLongDouble(core::Multiply(a, b)), product) << i;
        ASSERT_EQ(core::ToDouble(a), static_cast<double>(ToLongDouble(a))) << i;
        const long double scaled = ldexpl(ToLongDouble(a), 40);
        if (fabsl(scaled) < 0x1p62L) {
            ASSERT_EQ(core::TruncateToInt64(core::Multiply(a, core::ExtendedFromDouble(0x1p40))),
                      static_cast<std::int64_t>(scaled))
                << i;
        }
    }
}

#endif

} // namespace
