// The application's title from its executable's name, and the text rules under it: UTF-8 read
// by the character and Unicode's simple lower-case mapping, the same in every locale.
#include "Application.h"
#include "Unicode.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using namespace ui;

namespace {

TEST(TitleFromFileName, IsTheNameCutAtTheFirstDotWithEveryLaterCharacterInLowerCase) {
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"/usr/bin/Quorvel", "Quorvel"},
        {"Quorvel", "Quorvel"},
        {"C:\\Program Files\\Quorvel\\QUORVEL.EXE", "Quorvel"},
        {"/opt/a.b/QUORVEL.tar.gz", "Quorvel"},
        {"/x/quorvel", "quorvel"},
        {"/x/MiXeD_Case-9", "Mixed_case-9"},
        // Nothing before the first dot: an empty title.
        {"/x/.hidden", ""},
        {".hidden", ""},
        {"/x/..", ""},
        {"/x/", ""},
        {"", ""},
        // Lower case by the character, beyond ASCII and Latin-1.
        {"/x/ΣΟΦΙΑ", "Σοφια"},
        {"/x/ΣΟΦΙΑ.exe", "Σοφια"},
        {"/x/ÄRGER", "Ärger"},
        {"/x/ÉCOLE", "École"},
        {"/x/МОСКВА", "Москва"},
        {"/x/ԱՐԱՐԱՏ", "Արարատ"},
        {"/x/ĀĒĪŌŪ", "Āēīōū"},
        {"/x/XŸ", "Xÿ"},
        {"/x/XİSTANBUL", "Xistanbul"},
        {"/x/X\u2126\u212A", "X\u03C9k"},      // the ohm and Kelvin signs
        {"/x/X\u10A0\u1C90", "X\u2D00\u10D0"}, // Georgian capitals
        {"/x/X\u13A0", "X\uAB70"},             // Cherokee
        {"/x/X\U00010400", "X\U00010428"},     // Deseret, four bytes in UTF-8
        {"/x/X\U0001E900", "X\U0001E922"},     // Adlam
        // The first character stays as it is, whatever it is.
        {"/x/ωΩ", "ωω"},
        {"/x/\U00010400\U00010400", "\U00010400\U00010428"},
        // What has no lower case stays.
        {"/x/A1-_~ß中文ǅ", "A1-_~ß中文ǆ"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TitleFromFileName(c.path), c.title) << c.path;
    }
}

// A file name on Linux is any bytes: those that are not UTF-8 pass through untouched, and the
// characters around them are still read as characters.
TEST(TitleFromFileName, KeepsBytesThatAreNotUtf8) {
    const struct {
        std::string path;
        std::string title;
    } cases[] = {
        {"/x/\xFF"
         "ABC",
         "\xFF"
         "abc"},
        {"/x/A\x80"
         "B",
         "A\x80"
         "b"},
        {"/x/A\xC3", "A\xC3"},                 // cut short
        {"/x/A\xC0\xC1", "A\xC0\xC1"},         // overlong leads
        {"/x/A\xE0\x80\xC4", "A\xE0\x80\xC4"}, // an overlong three-byte form
        {"/x/A\xED\xA0\x80"
         "B",
         "A\xED\xA0\x80"
         "b"}, // a surrogate
        {"/x/A\xF4\x90\x80\x80"
         "C",
         "A\xF4\x90\x80\x80"
         "c"}, // beyond U+10FFFF
        {"/x/\xC3\x84"
         "\xC3\x84",
         "\xC3\x84"
         "\xC3\xA4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TitleFromFileName(c.path), c.title) << c.path;
    }
}

TEST(TitleFromFileName, IsTheSameInEveryLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    for (const char* locale : {"C", "C.UTF-8", "tr_TR.UTF-8"}) {
        if (std::setlocale(LC_ALL, locale) == nullptr) {
            continue;
        }
        EXPECT_EQ(TitleFromFileName("/x/IISTANBUL"), "Iistanbul") << locale;
        EXPECT_EQ(TitleFromFileName("/x/ΣΟΦΙΑ"), "Σοφια") << locale;
    }
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(SimpleLowerCase, MapsOneCharacterToOne) {
    const std::pair<char32_t, char32_t> cases[] = {
        {U'A', U'a'},
        {U'Z', U'z'},
        {U'a', U'a'},
        {U'@', U'@'},
        {U'[', U'['},
        {U'\u00C0', U'\u00E0'},
        {U'\u00D7', U'\u00D7'},
        {U'\u00DE', U'\u00FE'},
        {U'\u00DF', U'\u00DF'},
        {U'\u0100', U'\u0101'},
        {U'\u0101', U'\u0101'},
        {U'\u0130', U'i'},
        {U'\u0131', U'\u0131'},
        {U'\u0178', U'\u00FF'},
        {U'\u01C4', U'\u01C6'},
        {U'\u01C5', U'\u01C6'},
        {U'\u03A3', U'\u03C3'},
        {U'\u03C2', U'\u03C2'},
        {U'\u0391', U'\u03B1'},
        {U'\u0400', U'\u0450'},
        {U'\u0410', U'\u0430'},
        {U'\u1E9E', U'\u00DF'},
        {U'\u2160', U'\u2170'},
        {U'\u24B6', U'\u24D0'},
        {U'\uFF21', U'\uFF41'},
        {U'\U0001E921', U'\U0001E943'},
        {U'\U0001E922', U'\U0001E922'},
        {0x10FFFF, 0x10FFFF},
        {0x110000, 0x110000},
        {0xD800, 0xD800},
    };
    for (const auto& [capital, small] : cases) {
        EXPECT_EQ(static_cast<unsigned>(SimpleLowerCase(capital)), static_cast<unsigned>(small))
            << std::hex << static_cast<unsigned>(capital);
    }
}

TEST(LowerCaseAfterFirst, LeavesTheFirstCharacterAndAnEmptyText) {
    EXPECT_EQ(LowerCaseAfterFirst(""), "");
    EXPECT_EQ(LowerCaseAfterFirst("A"), "A");
    EXPECT_EQ(LowerCaseAfterFirst("Σ"), "Σ");
    EXPECT_EQ(LowerCaseAfterFirst("ΣΣ"), "Σσ");
    EXPECT_EQ(LowerCaseAfterFirst("AB.CD"), "Ab.cd");
}

} // namespace
