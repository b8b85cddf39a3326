// Fuzz target for the layout's syntax alone, with no control and no window system: each input is
// read into blocks. The reader must give the blocks or stop with a layout error; anything else (a
// crash, undefined behaviour, another exception) is a finding. What it gives must hold together:
// no block deeper than the reader allows, every message printable.
#include "LayoutSyntax.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// How deep the blocks go below this one, counting it.
int Depth(const ui::layout::Block& block) {
    int deepest = 0;
    for (const ui::layout::Block& child : block.children) {
        const int depth = Depth(child);
        deepest = depth > deepest ? depth : deepest;
    }
    return deepest + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ui::layout::LayoutError error("TForm1");
    try {
        const ui::layout::Block root = ui::layout::Parse(text, error);
        if (Depth(root) > ui::layout::kMaxDepth || root.className.empty() || root.name.empty()) {
            std::abort();
        }
    } catch (const ui::ELayoutError& failure) {
        // A message the error box can show: printing it again changes nothing.
        const ui::String message = failure.Message();
        if (ui::layout::Printable(message) != message) {
            std::abort();
        }
    }
    return 0;
}
