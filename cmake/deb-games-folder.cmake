# Run by CPack between staging the install and building the Debian package:
# moves the program from usr/bin to usr/games, where Debian keeps games.
set(staged ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
if(NOT EXISTS ${staged}/bin/piyorakku)
  message(FATAL_ERROR "the staged package has no ${staged}/bin/piyorakku")
endif()
file(MAKE_DIRECTORY ${staged}/games)
file(RENAME ${staged}/bin/piyorakku ${staged}/games/piyorakku)
file(GLOB left ${staged}/bin/*)
if(left)
  message(FATAL_ERROR "more programs than the game in ${staged}/bin: ${left}")
endif()
file(REMOVE_RECURSE ${staged}/bin)
