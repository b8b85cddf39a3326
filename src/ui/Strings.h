// The string list that holds a list box's items.
#pragma once

#include "Text.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace ui {

// Reading a string list outside its bounds.
class EStringListError : public Exception {
public:
    using Exception::Exception;
};

// An ordered list of texts. All items share one character buffer, so a million short items
// cost a few bytes each, and reading one back allocates nothing for short texts. The list holds up
// to 2^31 - 1 items and 4 GiB of text.
class TStrings {
public:
    // Appends the whole text as one item, or throws and leaves the list as it was, also when
    // memory runs out.
    void Add(std::string_view text);
    // Item `index` as text; throws EStringListError "List index out of bounds (index)".
    String Strings(int index) const { return String(View(index)); }
    String operator[](int index) const { return Strings(index); }
    // The same item without a copy; valid until the list next changes.
    std::string_view View(int index) const;
    int Count() const { return static_cast<int>(ends_.size()); }
    void Clear();
    // Removes item `index`; throws EStringListError as Strings does.
    void Delete(int index);

    // Called after every Add, Delete and Clear.
    std::function<void()> OnChange;

private:
    [[noreturn]] static void IndexError(int index);

    std::string text_;
    std::vector<std::uint32_t> ends_; // one past the last character of each item
};

// Inline: a redraw reads every item of both lists through it.
inline std::string_view TStrings::View(int index) const {
    if (index < 0 || index >= Count()) {
        IndexError(index);
    }
    const std::size_t begin = index == 0 ? 0 : ends_[static_cast<std::size_t>(index) - 1];
    return std::string_view(text_).substr(begin, ends_[static_cast<std::size_t>(index)] - begin);
}

} // namespace ui
