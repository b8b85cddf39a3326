# The browser build (QUORVEL_BACKEND=web, Emscripten's toolchain: the `web` preset). The core and
# its tests always; the layer, the program and the layer's tests once the web backend exists
# (src/ui/web), so that the preset builds and tests the core before that; the static site around
# the program (web_site, cmake/WebSite.cmake). The tests run under node (the toolchain's emulator)
# and, for the page, in Chromium.
if(NOT EMSCRIPTEN)
    message(FATAL_ERROR "The web backend is built with Emscripten's toolchain: cmake --preset web")
endif()

if(EXISTS ${PROJECT_SOURCE_DIR}/src/ui/web/CMakeLists.txt)
    add_subdirectory(src/ui)
    add_subdirectory(src/app)
    # DrawFigure in the module, run in Chromium by hand (bench/README.md).
    if(QUORVEL_BENCHMARKS)
        add_subdirectory(bench/web)
    endif()
else()
    message(STATUS "No web backend (src/ui/web) yet: building the core and its tests only")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/WebSite.cmake)
if(BUILD_TESTING)
    add_subdirectory(tests)
endif()
