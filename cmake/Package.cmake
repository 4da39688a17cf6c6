# The installed layout beyond the programs, and the Debian package made from it with
# `cpack -G DEB` in the build folder.

# Man pages, compressed as Debian installs them; the window's only where it is built.
set(_man_pages obrelle-report obrelle-otool)
if(OBRELLE_BUILD_GUI)
  list(APPEND _man_pages obrelle)
endif()
set(_compressed_pages)
foreach(page IN LISTS _man_pages)
  set(_source ${PROJECT_SOURCE_DIR}/docs/man/${page}.1)
  set(_compressed ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  # -n: no name or time stamp in the archive, so a rebuild gives the same bytes.
  add_custom_command(
    OUTPUT ${_compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${_source} ${_compressed}
    DEPENDS ${_source}
    VERBATIM)
  list(APPEND _compressed_pages ${_compressed})
endforeach()
add_custom_target(obrelle_man_pages ALL DEPENDS ${_compressed_pages})
install(FILES ${_compressed_pages} DESTINATION share/man/man1)

set(CPACK_PACKAGE_NAME obrelle)
set(CPACK_PACKAGE_VENDOR "The Obrelle team")
set(CPACK_PACKAGE_CONTACT "The Obrelle team <obrelle@obrelle.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "shows what a Mach-O executable loads and what is wrong with it")
set(CPACK_PACKAGE_DESCRIPTION
    "Obrelle lists each Mach-O file's load commands, header and linked libraries, walks the
whole tree of shared libraries it loads and marks what is misplaced, missing, duplicated,
too old or mismatched. The package holds the window (obrelle), the command-line report for
terminals and CI (obrelle-report) and its own object-file display tool (obrelle-otool).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the programs and the plug-in link, from dpkg-shlibdeps (dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What no program links but the about panel loads at run time: the QML modules its
# composition imports.
if(OBRELLE_BUILD_GUI)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "qml6-module-qtquick, qml6-module-qtquick-window, qml6-module-qtqml-workerscript")
endif()
include(CPack)
