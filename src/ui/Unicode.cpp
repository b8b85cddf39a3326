/*
 * Lower-cases UTF-8 text character by character: LowerCaseAfterFirst decodes the front character,
 * maps its code point through a sorted table of runs and encodes the result, until the text is
 * used up. Bytes that do not decode are copied singly. The binary search depends on the table's
 * order, which is checked at compile time.
 */
#include "Unicode.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace ui {

namespace {

// Every code point from first to last, step apart, maps to itself plus delta.
struct LowerCaseRun {
    char32_t first;
    char32_t last;
    std::int32_t delta;
    std::uint8_t step;
};

constexpr LowerCaseRun kLowerCaseRuns[] = {
#include "LowerCaseTable.inc"
};

constexpr bool InOrderWithoutOverlap() {
    for (std::size_t i = 0; i < std::size(kLowerCaseRuns); ++i) {
        const LowerCaseRun& run = kLowerCaseRuns[i];
        // The lookup tests a single run, so an overlap would hide entries. Checking the bounds and
        // the step first keeps the subtraction from wrapping and the remainder from dividing by
        // zero.
        if (run.last < run.first || (run.step != 1 && run.step != 2) ||
            (run.last - run.first) % run.step != 0 ||
            (i > 0 && kLowerCaseRuns[i - 1].last >= run.first)) {
            return false;
        }
    }
    return true;
}
static_assert(InOrderWithoutOverlap(), "the lower-case runs must be in order, apart");

// One character read from the front of text: its code point and its length in bytes, or a
// length of 0 where the bytes there are not a well-formed UTF-8 character (a stray continuation
// byte, a truncated or overlong sequence, a surrogate, beyond U+10FFFF).
struct Decoded {
    char32_t code = 0;
    std::size_t length = 0;
};

// The text must not be empty: the lead byte is read before any length check.
Decoded DecodeFront(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    // 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 upward only values beyond U+10FFFF,
    // so they fall through to the failure below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
        least = 0x10000;
    } else {
        return {};
    }
    if (text.size() < length) {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) {
            return {};
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    // The lead byte alone does not rule out overlong forms: E0 81 81 yields 0x41, below the least
    // of 0x800.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return {};
    }
    return {code, length};
}

void AppendUtf8(String& text, char32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

char32_t SimpleLowerCase(char32_t c) {
    // The last run that starts at c or before it.
    const auto after =
        std::upper_bound(std::begin(kLowerCaseRuns), std::end(kLowerCaseRuns), c,
                         [](char32_t code, const LowerCaseRun& run) { return code < run.first; });
    if (after == std::begin(kLowerCaseRuns)) {
        return c;
    }
    const LowerCaseRun& run = *(after - 1);
    // With first 0x100, last 0x12E and step 2, 0x102 is in the run, while 0x103 lies between its
    // members and stays as it is.
    if (c > run.last || (c - run.first) % run.step != 0) {
        return c;
    }
    return static_cast<char32_t>(static_cast<std::int32_t>(c) + run.delta);
}

String LowerCaseAfterFirst(std::string_view text) {
    String result;
    result.reserve(text.size());
    bool first = true;
    while (!text.empty()) {
        const Decoded decoded = DecodeFront(text);
        if (decoded.length == 0) {
            result += text.front();
            text.remove_prefix(1);
        } else {
            AppendUtf8(result, first ? decoded.code : SimpleLowerCase(decoded.code));
            text.remove_prefix(decoded.length);
        }
        // A malformed byte uses up the exemption too: after a leading 0xFF, "AB" becomes "ab".
        first = false;
    }
    return result;
}

} // namespace ui
