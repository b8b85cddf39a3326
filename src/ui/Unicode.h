// Text by the character: UTF-8 read strictly, and Unicode's simple lower-case mapping. The same
// on every platform and in every locale.
#pragma once

#include "Text.h"

#include <string_view>

namespace ui {

// Unicode's simple lower-case mapping of one code point, one character for one (the capital I
// with a dot above gives "i"); a code point without one, or no code point at all, maps to itself.
char32_t SimpleLowerCase(char32_t c);

// The text with every character after the first in lower case by that mapping. A byte that does
// not belong to a well-formed UTF-8 character stays as it is and counts as one character.
String LowerCaseAfterFirst(std::string_view text);

} // namespace ui
