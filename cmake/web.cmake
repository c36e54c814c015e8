# The browser build, configured by `make web` with emcmake: the game compiled
# to WebAssembly against SDL2, SDL2_ttf and FreeType built from Debian's
# sources by scripts/build-web-deps, and a folder site/ that any static web
# server can publish: the page, the program (.js + .wasm) and its data.

set(PIYO_WEB_DEPS ${CMAKE_BINARY_DIR}/deps CACHE PATH
    "Where scripts/build-web-deps installed SDL2, SDL2_ttf and FreeType for WebAssembly")
set(PIYO_WEB_FONT /usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf CACHE FILEPATH
    "The face the browser build ships (IPAPGothic, from fonts-ipafont-gothic)")
set(PIYO_WEB_FONT_DOCS /usr/share/doc/fonts-ipafont-gothic CACHE PATH
    "The face's licence and read-me, shipped beside it")

foreach(lib libSDL2_ttf.a libharfbuzz.a libfreetype.a libSDL2.a)
  if(NOT EXISTS ${PIYO_WEB_DEPS}/lib/${lib})
    message(FATAL_ERROR "${PIYO_WEB_DEPS}/lib/${lib} is missing: run scripts/build-web-deps first (make web does)")
  endif()
endforeach()
foreach(file ${PIYO_WEB_FONT} ${PIYO_WEB_FONT_DOCS}/copyright)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: install fonts-ipafont-gothic (scripts/install-deps does)")
  endif()
endforeach()

# The game reports its failures with exceptions, which the toolchain
# compiles without catching unless asked.
add_compile_options(-sDISABLE_EXCEPTION_CATCHING=0)
add_link_options(-sDISABLE_EXCEPTION_CATCHING=0)

add_library(web_sdl INTERFACE)
# Included as system headers: their warnings are not ours to mend.
target_include_directories(web_sdl SYSTEM INTERFACE ${PIYO_WEB_DEPS}/include/SDL2 ${PIYO_WEB_DEPS}/include)
target_link_libraries(web_sdl INTERFACE ${PIYO_WEB_DEPS}/lib/libSDL2_ttf.a ${PIYO_WEB_DEPS}/lib/libharfbuzz.a
                                        ${PIYO_WEB_DEPS}/lib/libfreetype.a ${PIYO_WEB_DEPS}/lib/libSDL2.a)
# Every library that would link SDL2, SDL2_ttf or fontconfig links this;
# the browser build finds its one font without fontconfig.
set(PIYO_SDL web_sdl)
set(PIYO_SDL_TTF web_sdl)
set(PIYO_FONTCONFIG)

# Makes `target` the page's program in site/, with the program folder's data
# (assets/ and the font) preloaded at /game.
function(piyo_web_site target)
  set(site ${CMAKE_BINARY_DIR}/site)
  set(data ${CMAKE_BINARY_DIR}/site-data)
  set(stamp ${CMAKE_BINARY_DIR}/site-data.stamp)
  file(GLOB_RECURSE asset_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
  file(GLOB page_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*.html ${CMAKE_SOURCE_DIR}/web/*.js
       ${CMAKE_SOURCE_DIR}/web/*.css)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${data}
    COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR}/assets -DDST=${data}
            -P ${CMAKE_SOURCE_DIR}/scripts/copy-assets.cmake
    COMMAND ${CMAKE_COMMAND} -E copy ${PIYO_WEB_FONT} ${data}/fonts/ipagp.ttf
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${asset_files} ${PIYO_WEB_FONT}
    COMMENT "Gathering the browser build's data")
  add_custom_target(web_data DEPENDS ${stamp})
  add_custom_target(web_page ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${site}/fonts
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${page_files} ${site}/
    # The face's licence goes with it, unmodified.
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PIYO_WEB_FONT_DOCS}/copyright ${site}/fonts/copyright
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PIYO_WEB_FONT_DOCS}/Readme_IPAfont00303.txt
            ${site}/fonts/Readme_IPAfont00303.txt
    DEPENDS ${page_files}
    COMMENT "Copying the page")
  add_dependencies(${target} web_data web_page)
  set_target_properties(${target} PROPERTIES
    SUFFIX .js
    RUNTIME_OUTPUT_DIRECTORY ${site}
    LINK_DEPENDS ${stamp})
  target_link_options(${target} PRIVATE
    ${PIYO_WEB_LINK_OPTIONS}
    -sEXPORTED_RUNTIME_METHODS=FS
    -lidbfs.js
    --preload-file ${data}@/game)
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
  set_target_properties(${target} PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${site}
                        LINK_DEPENDS ${CMAKE_SOURCE_DIR}/assets/mixer.ini)
  target_link_options(${target} PRIVATE ${PIYO_WEB_LINK_OPTIONS} -sEXIT_RUNTIME
                      "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets/mixer.ini@/bench/mixer.ini"
                      "SHELL:--preload-file ${PIYO_WEB_FONT}@/bench/fonts/ipagp.ttf")
endfunction()

set(PIYO_WEB_LINK_OPTIONS
    # The message loop waits for events and timers and the dialogs for an
    # answer as on the desktop; asynchronous unwinding turns each wait into
    # a return to the browser.
    -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
    -sALLOW_MEMORY_GROWTH -sENVIRONMENT=web
    # What SDL's sound output calls in the toolchain's own library (a file:
    # the names begin with $, which the build's shells would expand).
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/sdl-library-functions.json)
