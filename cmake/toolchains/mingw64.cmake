# 64-bit Windows with MinGW-w64 (Debian's g++-mingw-w64-x86-64, POSIX thread model so that
# std::thread exists). Linked static, so no MinGW runtime DLL has to be found, and run under Wine
# in a private prefix inside the build directory (see wine-run).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(quorvel_cross_triple x86_64-w64-mingw32)
set(quorvel_cross_suffix -posix)
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${CMAKE_BINARY_DIR}/wine)
