// The bits of one value read as another type of the same size, as std::bit_cast does; usable in
// constant expressions. Through the compiler's builtin, which GCC and Clang share, since not every
// standard library here has std::bit_cast (Emscripten's lacks it).
#pragma once

#include <type_traits>

namespace core {

template <class To, class From>
requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> &&
         std::is_trivially_copyable_v<From>) constexpr To BitCast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}

} // namespace core
