# The committed asset folder is whole and well formed: every picture at its size
# and layout with its transparent colour, every sound a short PCM wave that starts
# and ends at silence, and a fresh record of 525 lines; the desktop's and the
# browser build's icons are square RGBA pictures of every size with a
# transparent background.
add_test(NAME assets_check
         COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/make-assets --check ${CMAKE_SOURCE_DIR}/assets
                 ${CMAKE_SOURCE_DIR}/packaging/icons ${CMAKE_SOURCE_DIR}/web/icons)
