# The static site, put together in build/web/site/ by the target `web_site` (part of the default
# build): the page and its loader (web/), the program's Quorvel.js and Quorvel.wasm once the
# program is built, the web manifest, the service worker, the icons made from the program's own
# picture, and the web font made from Wine's "MS Sans Serif" with its licence. Any static host
# serves the folder as it is.

# The tools are Debian's python3 with fontTools (python3-fonttools); another python3 first on
# PATH may lack it.
find_program(QUORVEL_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(QUORVEL_PYTHON3 NAMES python3 REQUIRED)
execute_process(COMMAND ${QUORVEL_PYTHON3} -c "import fontTools"
                RESULT_VARIABLE quorvel_no_fonttools OUTPUT_QUIET ERROR_QUIET)
if(quorvel_no_fonttools)
    message(FATAL_ERROR "${QUORVEL_PYTHON3} has no fontTools: scripts/install-deps web")
endif()
set(QUORVEL_WEB_FONT_SOURCE /usr/share/wine/fonts/ms_sans_serif.ttf CACHE FILEPATH
    "Wine's \"MS Sans Serif\" (Debian's fonts-wine), made into the site's web font")
if(NOT EXISTS ${QUORVEL_WEB_FONT_SOURCE})
    message(FATAL_ERROR "No ${QUORVEL_WEB_FONT_SOURCE}: scripts/install-deps web")
endif()

set(web_source ${PROJECT_SOURCE_DIR}/web)
set(web_made ${CMAKE_BINARY_DIR}/web-made)
set(QUORVEL_WEB_SITE ${CMAKE_BINARY_DIR}/site)

# The layout's 8-point "MS Sans Serif" at 96 dots an inch: the 13-pixel strike, a cell of 13
# pixels, 11 of them the character height (the layout's font height of -11), which is the em.
add_custom_command(
    OUTPUT ${web_made}/ms-sans-serif.woff ${web_made}/ms-sans-serif-LICENSE.txt
    COMMAND ${CMAKE_COMMAND} -E make_directory ${web_made}
    COMMAND ${QUORVEL_PYTHON3} ${web_source}/tools/make-font.py ${QUORVEL_WEB_FONT_SOURCE} 13 11
            ${web_made}/ms-sans-serif.woff ${web_made}/ms-sans-serif-LICENSE.txt
    DEPENDS ${web_source}/tools/make-font.py ${QUORVEL_WEB_FONT_SOURCE}
    COMMENT "Making the web font from the 13-pixel strike of MS Sans Serif"
    VERBATIM)

# 32 for the tab, 192 and 512 for an installed app: 1, 6 and 16 times the picture.
set(icon_picture ${PROJECT_SOURCE_DIR}/src/app/MAINICON.xpm)
set(icon_sizes 32 192 512)
set(icons)
foreach(size IN LISTS icon_sizes)
    list(APPEND icons ${web_made}/quorvel-${size}.png)
endforeach()
add_custom_command(
    OUTPUT ${icons}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${web_made}
    COMMAND ${QUORVEL_PYTHON3} ${web_source}/tools/make-icons.py ${icon_picture}
            ${web_made}/quorvel ${icon_sizes}
    DEPENDS ${web_source}/tools/make-icons.py ${icon_picture}
    COMMENT "Making the site's icons from the program's picture"
    VERBATIM)

configure_file(${web_source}/manifest.webmanifest.in ${web_made}/manifest.webmanifest @ONLY)

set(site_files
    ${web_source}/index.html=index.html
    ${web_source}/quorvel-loader.js=quorvel-loader.js
    ${web_made}/manifest.webmanifest=manifest.webmanifest
    ${web_made}/ms-sans-serif.woff=fonts/ms-sans-serif.woff
    ${web_made}/ms-sans-serif-LICENSE.txt=fonts/ms-sans-serif-LICENSE.txt)
foreach(size IN LISTS icon_sizes)
    list(APPEND site_files ${web_made}/quorvel-${size}.png=icons/quorvel-${size}.png)
endforeach()
set(site_depends ${web_source}/index.html ${web_source}/quorvel-loader.js
    ${web_source}/service-worker.js.in ${web_source}/tools/assemble-site.py
    ${web_made}/manifest.webmanifest ${web_made}/ms-sans-serif.woff
    ${web_made}/ms-sans-serif-LICENSE.txt ${icons})
if(TARGET Quorvel)
    # The page loads the module as the global Module it sets up itself (web/quorvel-loader.js),
    # in a browser only.
    target_link_options(Quorvel PRIVATE -sENVIRONMENT=web)
    list(APPEND site_files $<TARGET_FILE_DIR:Quorvel>/Quorvel.js=Quorvel.js
         $<TARGET_FILE_DIR:Quorvel>/Quorvel.wasm=Quorvel.wasm)
    list(APPEND site_depends Quorvel)
endif()

add_custom_command(
    OUTPUT ${QUORVEL_WEB_SITE}/service-worker.js
    COMMAND ${QUORVEL_PYTHON3} ${web_source}/tools/assemble-site.py ${QUORVEL_WEB_SITE}
            ${web_source}/service-worker.js.in ${site_files}
    DEPENDS ${site_depends}
    COMMENT "Putting the site together in ${QUORVEL_WEB_SITE}"
    VERBATIM)
add_custom_target(web_site ALL DEPENDS ${QUORVEL_WEB_SITE}/service-worker.js)
