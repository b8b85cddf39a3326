# WebAssembly for the browser with Debian's Emscripten: its own CMake toolchain file, with the
# compilers reached through emscripten/em (Debian's python3 and node modules, whatever the PATH),
# and the tests run under node through node-run.
set(quorvel_emscripten_tools ${CMAKE_CURRENT_LIST_DIR}/emscripten)
set(CMAKE_C_COMPILER ${quorvel_emscripten_tools}/emcc CACHE FILEPATH "Emscripten emcc")
set(CMAKE_CXX_COMPILER ${quorvel_emscripten_tools}/em++ CACHE FILEPATH "Emscripten em++")
set(CMAKE_AR ${quorvel_emscripten_tools}/emar CACHE FILEPATH "Emscripten ar")
set(CMAKE_RANLIB ${quorvel_emscripten_tools}/emranlib CACHE FILEPATH "Emscripten ranlib")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/node-run)
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# The program and its tests throw and catch C++ exceptions (an error in a handler is caught and
# shown in the error box); Emscripten leaves catching off unless asked. Memory grows as the points
# do, as it would on the desktop.
set(CMAKE_CXX_FLAGS_INIT "-fexceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions -sALLOW_MEMORY_GROWTH=1")
