# 32-bit x86 Linux with Debian's cross compiler (g++-i686-linux-gnu), whose defaults are those of
# Debian's i386 port: -march=i686, floating point on the x87 unit (FLT_EVAL_METHOD 2). Linked
# static, so the host runs the programs directly (static glibc makes the linker warn that
# GoogleTest's result streaming, unused here, calls getaddrinfo).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(quorvel_cross_triple i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
