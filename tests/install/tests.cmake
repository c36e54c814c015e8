# The installed game: `cmake --install` into a temporary prefix, and the
# Debian package that `make package` builds.
set(PIYO_INSTALL_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})

add_test(NAME install_tree
         COMMAND bash ${PIYO_INSTALL_TEST_DIR}/install_tree.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
set_tests_properties(install_tree PROPERTIES SKIP_RETURN_CODE 77)

# The package of a sanitizer build would ship a program linked to the
# sanitizer runtimes; only the Release build's package is checked.
if(NOT PIYO_SANITIZE)
  add_test(NAME install_debian_package
           COMMAND bash ${PIYO_INSTALL_TEST_DIR}/debian_package.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
  set_tests_properties(install_debian_package PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()

# The installed game played from a read-only prefix by an unprivileged user
# under Xvfb, its record under XDG_DATA_HOME (two short rounds, about a minute).
add_test(NAME install_played
         COMMAND bash ${PIYO_INSTALL_TEST_DIR}/installed_run.sh ${CMAKE_BINARY_DIR})
set_tests_properties(install_played PROPERTIES TIMEOUT 240 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE
                     ENVIRONMENT "${PIYO_TEST_ENV}")
