# Fails when a C++ source is not in the project's format (.clang-format at the top):
#
#     cmake -DCLANG_FORMAT=path -DROOTS="dir;dir..." [-DEXCLUDE="dir;dir..."] -P Format.cmake
#
# Each file that clang-format would change is named, with clang-format's own word on where.
if(NOT CLANG_FORMAT OR NOT ROOTS)
    message(FATAL_ERROR "CLANG_FORMAT names clang-format, ROOTS the folders to look through")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Sources.cmake)
tree_sources(checked "${ROOTS}" "${EXCLUDE}" "*.h" "*.cpp")

set(unformatted "")
foreach(source IN LISTS checked)
    execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror "${source}"
                    RESULT_VARIABLE result ERROR_VARIABLE said OUTPUT_QUIET)
    if(NOT result EQUAL 0)
        string(APPEND unformatted "${said}")
        list(APPEND files "${source}")
    endif()
endforeach()
list(LENGTH checked count)
if(files)
    list(JOIN files "\n  " named)
    message(FATAL_ERROR "Not in the project's format (clang-format -i mends them):\n  ${named}\n"
                        "${unformatted}")
endif()
message(STATUS "${count} sources in the project's format")
