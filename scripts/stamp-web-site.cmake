# Gives a built site its version and writes the two files that name it: the
# page (index.html, with the download's script written into it) and its
# service worker. The version is a digest of every file the site serves and
# of the templates, so any change makes a new build, and the same files
# always the same one.
#   cmake -DSITE=<site folder> -DTEMPLATES=<the web/ folder> -P stamp-web-site.cmake

foreach(var SITE TEMPLATES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "stamp-web-site.cmake: -D${var}=... is missing")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/web_site_files.cmake)
set(downloaded ${PIYO_SITE_DOWNLOADED})
set(versioned ${PIYO_SITE_PAGE_FILES} ${downloaded})
set(plain ${PIYO_SITE_PLAIN_FILES})

set(digests "")
foreach(template ${PIYO_SITE_TEMPLATES})
  file(SHA256 ${TEMPLATES}/${template} digest)
  string(APPEND digests "${template} ${digest}\n")
endforeach()
foreach(file ${versioned} ${plain})
  if(NOT EXISTS ${SITE}/${file})
    message(FATAL_ERROR "${SITE}/${file} is missing: the site is not built whole")
  endif()
  file(SHA256 ${SITE}/${file} digest)
  string(APPEND digests "${file} ${digest}\n")
endforeach()
string(SHA256 BUILD "${digests}")
string(SUBSTRING ${BUILD} 0 16 BUILD)

set(DOWNLOAD_FILES "")
foreach(file ${downloaded})
  file(SIZE ${SITE}/${file} size)
  list(APPEND DOWNLOAD_FILES "${file}:${size}")
endforeach()
list(JOIN DOWNLOAD_FILES " " DOWNLOAD_FILES)

set(CACHED_FILES "'./'")
foreach(file ${versioned})
  string(APPEND CACHED_FILES ", '${file}?v=${BUILD}'")
endforeach()
foreach(file ${plain})
  string(APPEND CACHED_FILES ", '${file}'")
endforeach()

# The game window's client area, for the page's canvas, from the game's own
# (the page is laid out before the program arrives).
set(game_window ${TEMPLATES}/../shell/game_window.cpp)
foreach(side Width Height)
  file(STRINGS ${game_window} line ENCODING UTF-8 REGEX "constexpr int kClient${side} = [0-9]+;")
  if(NOT line MATCHES "= ([0-9]+)")
    message(FATAL_ERROR "${game_window} names no kClient${side}: the page cannot size its canvas")
  endif()
  string(TOUPPER ${side} upper)
  set(GAME_${upper} ${CMAKE_MATCH_1})
endforeach()

file(READ ${TEMPLATES}/download.js DOWNLOAD_SCRIPT)
if(DOWNLOAD_SCRIPT MATCHES "</script")
  message(FATAL_ERROR "${TEMPLATES}/download.js holds \"</script\", which would end the page's script early")
endif()
configure_file(${TEMPLATES}/index.html ${SITE}/index.html @ONLY)
configure_file(${TEMPLATES}/service-worker.js ${SITE}/service-worker.js @ONLY)
