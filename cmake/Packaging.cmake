# The Debian package (scripts/package): installs into /usr, takes its version from
# packaging/changelog, its shared libraries' packages from dpkg-shlibdeps, and adds what the
# programs load at run time, where dpkg-shlibdeps cannot see it.

# Whoever builds the package maintains it: -DMORAVIN_MAINTAINER="Name <address>", by default
# the DEBFULLNAME and DEBEMAIL that Debian's own tools read, else the project's address.
set(maintainer_default "The Moravin developers <moravin@moravin.org>")
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(maintainer_default "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
endif()
set(MORAVIN_MAINTAINER "${maintainer_default}" CACHE STRING
    "Maintainer field of the Debian package: Name <address>")
if(NOT MORAVIN_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+\\.[^<>@ .]+>$"
   OR MORAVIN_MAINTAINER MATCHES "@(localhost|localdomain)")
  message(FATAL_ERROR "MORAVIN_MAINTAINER \"${MORAVIN_MAINTAINER}\" is not \"Name <address>\" "
                      "with an address that mail can reach")
endif()

# The latest changelog entry names the package's version: the program's version and the
# package's revision.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^moravin \\(([^)-]+)-([^)]+)\\) ")
  message(FATAL_ERROR "packaging/changelog does not start with an entry for moravin")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog's latest entry is for ${CMAKE_MATCH_1}, the program "
                      "is ${PROJECT_VERSION}: add an entry for it")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})

# The package's documents and manual pages, compressed as Debian keeps them (gzip -9n: no name
# or time stamp inside, so that the same sources give the same package).
set(packaging_build ${PROJECT_BINARY_DIR}/packaging)
set(compressed_documents)
function(moravin_compress source output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9nc ${source} > ${output}
    DEPENDS ${source} VERBATIM)
  set(compressed_documents ${compressed_documents} ${output} PARENT_SCOPE)
endfunction()
moravin_compress(${PROJECT_SOURCE_DIR}/packaging/changelog ${packaging_build}/changelog.Debian.gz)
foreach(page moravin moravin-make-queue moravin-heif-decode)
  moravin_compress(${PROJECT_SOURCE_DIR}/docs/${page}.1 ${packaging_build}/${page}.1.gz)
  install(FILES ${packaging_build}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(moravin_compressed_documents ALL DEPENDS ${compressed_documents})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${packaging_build}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/moravin)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME moravin)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME moravin)
set(CPACK_PACKAGE_VENDOR "The Moravin developers")
set(CPACK_PACKAGE_CONTACT "${MORAVIN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "picture screen saver for your own photographs")
set(CPACK_PACKAGE_DESCRIPTION [=[
Moravin shows your own pictures full screen, one after another, with one
of fifteen transition effects between them. The pictures form a queue that
also holds, for every picture, how it is resized or tiled and which sound
(WAV or MIDI) plays with it. A whole folder can be the queue.

Idle managers such as swayidle or xss-lock start the saver, which also
runs as an xscreensaver hack and as a theme of MATE's screen saver. Its
configuration window builds queues and changes every setting.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time: the SQLite driver that the help's search and index need, Qt's Wayland
# platform, the MIDI instrument bank, Qt's TIFF and WebP readers.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-sqlite, qt6-wayland, timgm6mb-soundfont, qt6-image-formats-plugins")
# The screen saver daemons that run the hack.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver, mate-screensaver")
# An administrator's change to the machine settings outlives an upgrade.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
