# 32-bit x86 Linux with Debian's cross compiler (g++-i686-linux-gnu). Its default keeps doubles on
# the x87 unit with extra precision (FLT_EVAL_METHOD 2), which the turning refuses to build with:
# every double operation must round to double. SSE2, on every x86 processor since 2001, does.
# Linked static, so the host runs the programs directly (static glibc makes the linker warn that
# GoogleTest's result streaming, unused here, calls getaddrinfo).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(quorvel_cross_triple i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
