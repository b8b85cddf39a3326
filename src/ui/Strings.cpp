#include "Strings.h"

#include <limits>

namespace ui {

void TStrings::Add(std::string_view text) {
    if (ends_.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        text.size() > std::numeric_limits<std::uint32_t>::max() - text_.size()) {
        throw EStringListError("List capacity exceeded (" + IntToStr(Count()) + ")");
    }
    // The text and its end go in together: a text stored without its end would join the next
    // item. Appending to the text changes nothing when it fails; shortening it cannot fail.
    const std::size_t before = text_.size();
    text_.append(text);
    try {
        ends_.push_back(static_cast<std::uint32_t>(text_.size()));
    } catch (...) {
        text_.resize(before);
        throw;
    }
    if (OnChange) {
        OnChange();
    }
}

void TStrings::Clear() {
    // Give the memory back: a cleared list may have held millions of items.
    text_ = std::string();
    ends_ = std::vector<std::uint32_t>();
    if (OnChange) {
        OnChange();
    }
}

void TStrings::Delete(int index) {
    if (index < 0 || index >= Count()) {
        IndexError(index);
    }
    const std::uint32_t begin = index == 0 ? 0 : ends_[index - 1];
    const std::uint32_t length = ends_[index] - begin;
    text_.erase(begin, length);
    ends_.erase(ends_.begin() + index);
    for (auto end = ends_.begin() + index; end != ends_.end(); ++end) {
        *end -= length;
    }
    if (OnChange) {
        OnChange();
    }
}

void TStrings::IndexError(int index) {
    throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
}

} // namespace ui
