# Fails when a window system's type or header appears in a source outside its backend's folder:
#
#     cmake -DROOTS="dir;dir..." -DEXCLUDE="dir;dir..." -P PlatformTypes.cmake
#
# Qt (its Q-prefixed classes and headers), X11 and xcb, the Windows API (its headers and the
# handle and message types) and Emscripten's headers belong in src/ui/qt, src/ui/win32 and
# src/ui/web alone. The program's entry names HINSTANCE and LPSTR in its signature only, as
# forward declarations of its own.
if(NOT ROOTS)
    message(FATAL_ERROR "ROOTS names the folders to look through")
endif()

set(patterns
    "#[ \t]*include[ \t]*[<\"](Q[A-Za-z]+|Qt[A-Za-z]*/[^>\"]*|xcb/[^>\"]*|X11/[^>\"]*|windows\\.h|winuser\\.h|wingdi\\.h|commctrl\\.h|emscripten\\.h|emscripten/[^>\"]*)[>\"]"
    "(^|[^A-Za-z0-9_])Q(Widget|Object|Image|String|Painter|Application|Window|Color|Rect|Point|Size|Event|Pixmap|Icon|Font|Palette|ScrollBar|ListView|PushButton|LineEdit)[^A-Za-z0-9_]"
    "(^|[^A-Za-z0-9_])(xcb_[a-z_]+|Display[ \t]*\\*|XEvent|XOpenDisplay)"
    "(^|[^A-Za-z0-9_])(HWND|HDC|HBITMAP|HFONT|HICON|HMENU|WPARAM|LPARAM|LRESULT|WNDCLASSEXW|MSG)[^A-Za-z0-9_]"
)

include(${CMAKE_CURRENT_LIST_DIR}/Sources.cmake)
tree_sources(sources "${ROOTS}" "${EXCLUDE}" "*.h" "*.hpp" "*.cpp" "*.inc")
set(found "")
foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines)
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        foreach(pattern IN LISTS patterns)
            if(line MATCHES "${pattern}")
                string(APPEND found "${source}:${number}: ${line}\n")
                break()
            endif()
        endforeach()
    endforeach()
endforeach()

if(found)
    # Printed as it is, unwrapped, one finding a line; then the failure.
    message("A window system's types outside its backend's folder:\n${found}")
    message(FATAL_ERROR "window-system types outside their backends")
endif()
