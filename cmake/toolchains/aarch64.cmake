# 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu), run under user-mode QEMU,
# which finds the target's loader and shared libraries in the cross compiler's sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(quorvel_cross_triple aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)

find_program(QUORVEL_QEMU_AARCH64 qemu-aarch64 REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVEL_QEMU_AARCH64} -L ${CMAKE_FIND_ROOT_PATH})
