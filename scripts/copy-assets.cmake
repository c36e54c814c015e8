# Copies assets/ into the build's program folder. Pictures and sounds are
# refreshed when they changed; dat/my.dat holds the player's bests and is
# copied only when the program folder has none yet.
file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*)
foreach(f ${files})
  if(f STREQUAL "dat/my.dat" AND EXISTS ${DST}/dat/my.dat)
    continue()
  endif()
  get_filename_component(dir ${DST}/${f} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(COPY_FILE ${SRC}/${f} ${DST}/${f} ONLY_IF_DIFFERENT)
endforeach()
