/*
 * Stores the items end to end in text_ and finds them again by offset, each beginning where the
 * one before it ends. Adding "ab", "" and "c" makes ends_ 2, 2, 3, so View(1) is empty and View(2)
 * is "c".
 */
#include "StringList.h"

#include <limits>

namespace ui {

void TStrings::Add(std::string_view text) {
    // An index must fit an int and an end 32 bits; text_ never passes that limit, so the
    // subtraction cannot wrap.
    if (ends_.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        text.size() > std::numeric_limits<std::uint32_t>::max() - text_.size()) {
        throw EStringListError("List capacity exceeded (" + IntToStr(Count()) + ")");
    }
    text_.append(text);
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
    if (OnChange) {
        OnChange();
    }
}

std::string_view TStrings::View(int index) const {
    if (index < 0 || index >= Count()) {
        IndexError(index);
    }
    const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(text_).substr(begin, ends_[index] - begin);
}

void TStrings::Clear() {
    // Give the memory back: a cleared list may have held millions of items.
    text_ = std::string();
    ends_ = std::vector<std::uint32_t>();
    if (OnChange) {
        OnChange();
    }
}

void TStrings::IndexError(int index) {
    throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
}

} // namespace ui
