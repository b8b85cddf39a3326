# What every cross toolchain here shares, for a Debian cross compiler named by its target triple
# (`quorvel_cross_triple`, and `quorvel_cross_suffix` for a variant such as -posix): the compilers
# <triple>-gcc and <triple>-g++, the target's headers and libraries from /usr/<triple>, the build
# tools from the host.
set(CMAKE_C_COMPILER ${quorvel_cross_triple}-gcc${quorvel_cross_suffix})
set(CMAKE_CXX_COMPILER ${quorvel_cross_triple}-g++${quorvel_cross_suffix})
set(CMAKE_FIND_ROOT_PATH /usr/${quorvel_cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
