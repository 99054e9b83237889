# A Debian package of the installation (scripts/package): installs into /usr, its shared
# libraries' packages found by dpkg-shlibdeps, and what it needs at run time beyond them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME moravin)
set(CPACK_PACKAGE_VENDOR "The Moravin developers")
set(CPACK_PACKAGE_CONTACT "The Moravin developers <moravin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "picture screen saver for your own photographs")
set(CPACK_PACKAGE_DESCRIPTION
    "Moravin shows your own pictures full screen, one after another, with one of fifteen\n"
    "transition effects between them, each picture with its own resizing, tiling and sound.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the MIDI instrument bank, Qt's TIFF and
# WebP readers.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "timgm6mb-soundfont, qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xscreensaver | xss-lock")
include(CPack)
