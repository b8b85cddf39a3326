# x86-64 Linux with Clang 14 (Debian's clang package), the host's own libraries.
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
