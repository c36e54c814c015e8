# The font cut to the glyphs the game can draw (tools/cut-font): the browser
# build ships it, and the native build's tests check that it draws every text
# as the whole font does. The glyphs come from the string literals of the
# folders whose code draws texts, so the cut follows the sources.

set(PIYO_FONT /usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf CACHE FILEPATH
    "The face the game draws its texts in (IPAPGothic, from fonts-ipafont-gothic)")
set(PIYO_FONT_CUT_NAME piyorakku-gothic.ttf)
set(PIYO_FONT_TEXT_FOLDERS world effects shell platform/window)

# piyo_cut_font(OUTPUT [FOLDERS...]): a custom command that writes the cut to
# OUTPUT, keeping the characters of the literals under FOLDERS (by default
# the folders that draw texts) and printable ASCII.
function(piyo_cut_font output)
  set(folders ${ARGN})
  if(NOT folders)
    set(folders ${PIYO_FONT_TEXT_FOLDERS})
  endif()
  set(sources)
  foreach(folder ${folders})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    list(APPEND sources ${found})
  endforeach()
  list(TRANSFORM folders PREPEND ${CMAKE_SOURCE_DIR}/)
  add_custom_command(
    OUTPUT ${output}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/cut-font ${PIYO_FONT} ${output} ${folders}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/cut-font ${PIYO_FONT} ${sources}
    COMMENT "Cutting the font to the glyphs the game draws")
endfunction()
