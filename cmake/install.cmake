# Installing the game, and its Debian package.
#
# `cmake --install` puts the program in bin/ and its data folder in
# share/piyorakku/: the program looks for its data at ../share/piyorakku
# relative to itself whenever its own folder has no cg/, so any prefix works.
# Beside them go what a Linux desktop needs to list the game: the desktop
# entry, the icons, the AppStream data and the manual page.

set(PIYO_VERSION 1.0)
set(PIYO_WEB_URL "https://piyorakku.invalid" CACHE STRING
    "Where the game's pages are published; the AppStream data links its home page and screenshot.png there")

set(PIYO_PACKAGING_DIR ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
set(PIYO_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

configure_file(${PIYO_PACKAGING_DIR}/piyorakku.metainfo.xml.in ${PIYO_PACKAGING_OUT}/piyorakku.metainfo.xml @ONLY)

# Manual pages and the changelog are installed compressed, without a time
# stamp in the gzip header, so the same sources give the same package.
set(PIYO_COMPRESSED)
foreach(name piyorakku.6 changelog)
  add_custom_command(OUTPUT ${PIYO_PACKAGING_OUT}/${name}.gz
                     COMMAND sh -c "gzip -9n <\"$1\" >\"$2\"" sh ${PIYO_PACKAGING_DIR}/${name}
                             ${PIYO_PACKAGING_OUT}/${name}.gz
                     DEPENDS ${PIYO_PACKAGING_DIR}/${name} VERBATIM)
  list(APPEND PIYO_COMPRESSED ${PIYO_PACKAGING_OUT}/${name}.gz)
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${PIYO_COMPRESSED})

# Folders the install creates get the usual modes whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS piyorakku RUNTIME DESTINATION bin)
# From the sources, not the build folder: there dat/my.dat holds the bests
# of whoever played the build.
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/assets/ DESTINATION share/piyorakku
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
install(FILES ${PIYO_PACKAGING_DIR}/piyorakku.desktop DESTINATION share/applications)
foreach(size 48 128 256)
  install(FILES ${PIYO_PACKAGING_DIR}/icons/piyorakku-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME piyorakku.png)
endforeach()
install(FILES ${PIYO_PACKAGING_OUT}/piyorakku.metainfo.xml DESTINATION share/metainfo)
install(FILES ${PIYO_PACKAGING_OUT}/piyorakku.6.gz DESTINATION share/man/man6)
install(FILES ${PIYO_PACKAGING_DIR}/copyright ${PIYO_PACKAGING_OUT}/changelog.gz
        DESTINATION share/doc/piyorakku)

# `make package`: a Debian package installing under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME piyorakku)
set(CPACK_PACKAGE_VERSION ${PIYO_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Piyorakku maintainers <maintainers@users.noreply.c-seed-89a48512.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "round chick jumps on mice in a 60-second arcade game")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "ぴよらっく☆ is a small arcade game in one window. A round chick stands on the
ground while mice walk in from the right; jump on them to stomp them. Every
stomp pays points times the combo, three stomps without touching the ground
pay a chain bonus, and the rare golden mouse gives an extra life. A round
lasts 60 seconds. The player's bests are kept between plays.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from the executable's own links; the font is loaded at
# run time by name, so it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic")
# Debian keeps games' programs in /usr/games; ../share/piyorakku from there is
# the same data folder.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb-games-folder.cmake)
include(CPack)
