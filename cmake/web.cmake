# The browser build, configured by `make web` with emcmake: the game compiled
# to WebAssembly against SDL2, SDL2_ttf and FreeType built from Debian's
# sources by scripts/build-web-deps, and a folder site/ that any static web
# server can publish: the page, the program (.js + .wasm) and its data.

set(PIYO_WEB_DEPS ${CMAKE_BINARY_DIR}/deps CACHE PATH
    "Where scripts/build-web-deps installed SDL2, SDL2_ttf and FreeType for WebAssembly")
set(PIYO_WEB_FONT_DOCS /usr/share/doc/fonts-ipafont-gothic CACHE PATH
    "The licence and read-me of the face the shipped font is cut from, shipped beside it")
include(${CMAKE_SOURCE_DIR}/cmake/font_cut.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/web_site_files.cmake)
option(PIYO_FONT_CUT "Ship the font cut to the glyphs the game draws; OFF ships the whole original, unmodified" ON)

find_program(PIYO_ZOPFLI zopfli)
if(NOT PIYO_ZOPFLI)
  message(FATAL_ERROR "zopfli is missing: install the Debian package zopfli (scripts/install-deps does)")
endif()

foreach(lib libSDL2_ttf.a libfreetype.a libSDL2.a)
  if(NOT EXISTS ${PIYO_WEB_DEPS}/lib/${lib})
    message(FATAL_ERROR "${PIYO_WEB_DEPS}/lib/${lib} is missing: run scripts/build-web-deps first (make web does)")
  endif()
endforeach()
foreach(file ${PIYO_FONT} ${PIYO_WEB_FONT_DOCS}/copyright)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: install fonts-ipafont-gothic (scripts/install-deps does)")
  endif()
endforeach()

# Built for size: every byte of the program is a byte a new player waits for
# on a phone's link, and the game is light work for any browser.
set(CMAKE_CXX_FLAGS_RELEASE "-Oz -DNDEBUG")
# ... but linked at -Os: at -Oz the toolchain links a C library whose memcpy
# and memset copy a byte at a time, and the game copies whole pictures.
add_link_options(-Os)

# The game reports its failures with exceptions, which the toolchain
# compiles without catching unless asked.
add_compile_options(-sDISABLE_EXCEPTION_CATCHING=0)
add_link_options(-sDISABLE_EXCEPTION_CATCHING=0)

add_library(web_sdl INTERFACE)
# Included as system headers: their warnings are not ours to mend.
target_include_directories(web_sdl SYSTEM INTERFACE ${PIYO_WEB_DEPS}/include/SDL2 ${PIYO_WEB_DEPS}/include)
target_link_libraries(web_sdl INTERFACE ${PIYO_WEB_DEPS}/lib/libSDL2_ttf.a ${PIYO_WEB_DEPS}/lib/libfreetype.a
                                        ${PIYO_WEB_DEPS}/lib/libSDL2.a)
# Every library that would link SDL2, SDL2_ttf or fontconfig links this;
# the browser build finds its one font without fontconfig.
set(PIYO_SDL web_sdl)
set(PIYO_SDL_TTF web_sdl)
set(PIYO_FONTCONFIG)

# Makes `target` the page's program in site/, with the program folder's data
# (assets/ and the cut font) packed at /game and gzipped, the page, its
# service worker and manifest, and the font's licence; the last step gives
# the site its version (scripts/stamp-web-site.cmake).
function(piyo_web_site target)
  set(site ${CMAKE_BINARY_DIR}/site)
  set(data ${CMAKE_BINARY_DIR}/site-data)
  set(stamp ${CMAKE_BINARY_DIR}/site-data.stamp)
  if(PIYO_FONT_CUT)
    set(font ${CMAKE_BINARY_DIR}/${PIYO_FONT_CUT_NAME})
    piyo_cut_font(${font})
  else()
    set(font ${PIYO_FONT})
  endif()
  get_filename_component(font_name ${font} NAME)
  set(PIYO_WEB_SHIPPED_FONT ${font} PARENT_SCOPE)
  file(GLOB_RECURSE asset_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
  set(page_files ${PIYO_SITE_PAGE_FILES} ${PIYO_SITE_PLAIN_FILES})
  list(FILTER page_files EXCLUDE REGEX "^icons/")
  list(TRANSFORM page_files PREPEND ${CMAKE_SOURCE_DIR}/web/)
  set(icon_files ${PIYO_SITE_PLAIN_FILES})
  list(FILTER icon_files INCLUDE REGEX "^icons/")
  list(TRANSFORM icon_files PREPEND ${CMAKE_SOURCE_DIR}/web/)
  set(font_docs ${PIYO_WEB_FONT_DOCS}/copyright ${PIYO_WEB_FONT_DOCS}/Readme_IPAfont00303.txt
      ${CMAKE_SOURCE_DIR}/web/fonts/README.txt)
  # One target makes the cut; the others that use it wait for it.
  add_custom_target(web_font DEPENDS ${font})
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${data}
    COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR}/assets -DDST=${data}
            -P ${CMAKE_SOURCE_DIR}/scripts/copy-assets.cmake
    COMMAND ${CMAKE_COMMAND} -E copy ${font} ${data}/fonts/${font_name}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${asset_files} ${font}
    COMMENT "Gathering the browser build's data")
  add_custom_target(web_data DEPENDS ${stamp})
  add_dependencies(web_data web_font)
  add_custom_target(web_page
    COMMAND ${CMAKE_COMMAND} -E make_directory ${site}/fonts ${site}/icons
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${page_files} ${site}/
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${icon_files} ${site}/icons/
    # The cut font is a derived font: its licence, the original's read-me and
    # how to put the original back travel with it.
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${font} ${font_docs} ${site}/fonts/
    DEPENDS ${page_files} ${icon_files} ${font_docs} ${font}
    COMMENT "Copying the page")
  add_dependencies(web_page web_font)
  add_dependencies(${target} web_data)
  set_target_properties(${target} PROPERTIES
    SUFFIX .js
    RUNTIME_OUTPUT_DIRECTORY ${site}
    LINK_DEPENDS "${stamp};${CMAKE_SOURCE_DIR}/web/sdl-library-functions.json;${CMAKE_SOURCE_DIR}/web/never-waiting-functions.json;${CMAKE_SOURCE_DIR}/tools/filter-site-pictures")
  target_link_options(${target} PRIVATE
    ${PIYO_WEB_LINK_OPTIONS}
    -sEXPORTED_RUNTIME_METHODS=FS
    -lidbfs.js
    --preload-file ${data}@/game)
  # The program, its script and its data package are stored gzipped:
  # download.js unpacks them, so that a server that compresses nothing sends
  # them small too. zopfli packs them 5 % tighter than gzip -9 does (five
  # rounds find all there is to gain here), and any gzip reader unpacks them.
  # The pictures that pack smaller with their rows stored as differences are
  # stored so first (tools/filter-site-pictures).
  set(pictures ${asset_files})
  list(FILTER pictures INCLUDE REGEX "\\.bmp$")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/filter-site-pictures ${site}/piyorakku.data ${pictures}
    COMMAND ${PIYO_ZOPFLI} --i5 ${site}/piyorakku.data ${site}/piyorakku.wasm ${site}/piyorakku.js
    COMMAND ${CMAKE_COMMAND} -E rename ${site}/piyorakku.data.gz ${site}/piyorakku.data
    COMMAND ${CMAKE_COMMAND} -E rename ${site}/piyorakku.wasm.gz ${site}/piyorakku.wasm
    COMMAND ${CMAKE_COMMAND} -E rename ${site}/piyorakku.js.gz ${site}/piyorakku.js
    COMMENT "Packing the browser build's program, its script and data")
  list(TRANSFORM PIYO_SITE_TEMPLATES PREPEND ${CMAKE_SOURCE_DIR}/web/ OUTPUT_VARIABLE templates)
  add_custom_target(web_site ALL
    COMMAND ${CMAKE_COMMAND} -DSITE=${site} -DTEMPLATES=${CMAKE_SOURCE_DIR}/web
            -P ${CMAKE_SOURCE_DIR}/scripts/stamp-web-site.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/stamp-web-site.cmake ${CMAKE_SOURCE_DIR}/cmake/web_site_files.cmake
            ${templates} ${CMAKE_SOURCE_DIR}/shell/game_window.cpp
    COMMENT "Giving the site its version")
  add_dependencies(web_site ${target} web_page)
endfunction()

# The browser build's benchmark program in bench-site/ with its page; its
# program folder has the shipped mixer.ini and the font. Built by `make
# web-bench` only.
function(piyo_web_bench target source)
  set(site ${CMAKE_BINARY_DIR}/bench-site)
  add_executable(${target} EXCLUDE_FROM_ALL ${source})
  target_link_libraries(${target} PRIVATE shell)
  add_dependencies(${target} ${target}_page)
  add_custom_target(${target}_page
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/bench/web/index.html ${site}/index.html
    DEPENDS ${CMAKE_SOURCE_DIR}/bench/web/index.html)
  get_filename_component(font_name ${PIYO_WEB_SHIPPED_FONT} NAME)
  add_dependencies(${target} web_font)
  set_target_properties(${target} PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${site}
                        LINK_DEPENDS "${CMAKE_SOURCE_DIR}/assets/mixer.ini;${PIYO_WEB_SHIPPED_FONT}")
  target_link_options(${target} PRIVATE ${PIYO_WEB_LINK_OPTIONS} -sEXIT_RUNTIME
                      "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets/mixer.ini@/bench/mixer.ini"
                      "SHELL:--preload-file ${PIYO_WEB_SHIPPED_FONT}@/bench/fonts/${font_name}")
endfunction()

set(PIYO_WEB_LINK_OPTIONS
    # The message loop waits for events and timers and the dialogs for an
    # answer as on the desktop; asynchronous unwinding turns each wait into
    # a return to the browser.
    -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
    # The font's rendering (FreeType and SDL_ttf, web/never-waiting-functions.json)
    # never waits: it calls back only the allocator and file reads from the
    # data package. Spared the unwinding's bookkeeping, the program is 108 KB
    # smaller (24 KB gzipped).
    -sASYNCIFY_REMOVE=@${CMAKE_SOURCE_DIR}/web/never-waiting-functions.json
    -sALLOW_MEMORY_GROWTH -sENVIRONMENT=web
    # What SDL's sound output calls in the toolchain's own library (a file:
    # the names begin with $, which the build's shells would expand).
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/sdl-library-functions.json)
