# Installation and the Debian package (cmake --build build --target package).
# Both programs go to /usr/bin, the desktop entry and its icon, the udev rule,
# the man pages, the README, the third-party notices and the example data
# under /usr/share/doc/zoltrav-jig.
include(GNUInstallDirs)

set(ZJIG_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/zoltrav-jig)

if(TARGET zoltrav-jig)
  install(TARGETS zoltrav-jig RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/zoltrav-jig.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/zoltrav-jig.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
install(TARGETS zoltrav-jig-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# udev reads /usr/lib/udev/rules.d: relative to the package's /usr prefix.
install(FILES ${CMAKE_SOURCE_DIR}/data/70-zoltrav-jig.rules DESTINATION lib/udev/rules.d)

# Debian wants man pages and the changelog compressed, without a time stamp.
find_program(ZJIG_GZIP gzip REQUIRED)
set(ZJIG_PKG_DIR ${CMAKE_BINARY_DIR}/packaging)
set(ZJIG_MAN_PAGES)
foreach(page zoltrav-jig-cli zoltrav-jig)
  add_custom_command(
    OUTPUT ${ZJIG_PKG_DIR}/${page}.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZJIG_PKG_DIR}
    COMMAND ${ZJIG_GZIP} -9n -c ${CMAKE_SOURCE_DIR}/packaging/${page}.1 > ${ZJIG_PKG_DIR}/${page}.1.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${page}.1
    VERBATIM)
  list(APPEND ZJIG_MAN_PAGES ${ZJIG_PKG_DIR}/${page}.1.gz)
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${ZJIG_PKG_DIR}/changelog @ONLY)
add_custom_command(
  OUTPUT ${ZJIG_PKG_DIR}/changelog.Debian.gz
  COMMAND ${ZJIG_GZIP} -9n -c ${ZJIG_PKG_DIR}/changelog > ${ZJIG_PKG_DIR}/changelog.Debian.gz
  DEPENDS ${ZJIG_PKG_DIR}/changelog
  VERBATIM)
add_custom_target(zjig_package_files ALL DEPENDS ${ZJIG_MAN_PAGES} ${ZJIG_PKG_DIR}/changelog.Debian.gz)
install(FILES ${ZJIG_PKG_DIR}/zoltrav-jig-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET zoltrav-jig)
  install(FILES ${ZJIG_PKG_DIR}/zoltrav-jig.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/packaging/copyright
              ${CMAKE_SOURCE_DIR}/THIRD-PARTY-NOTICES.md ${ZJIG_PKG_DIR}/changelog.Debian.gz
        DESTINATION ${ZJIG_DOC_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/README.md DESTINATION ${ZJIG_DOC_DIR}/examples)
file(GLOB ZJIG_EXAMPLE_FILES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/data/*.txt ${CMAKE_SOURCE_DIR}/data/*.vss)
install(FILES ${ZJIG_EXAMPLE_FILES} DESTINATION ${ZJIG_DOC_DIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zoltrav-jig)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zoltrav JIG developers")
set(CPACK_PACKAGE_CONTACT "Zoltrav JIG developers <jig@zoltrav.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control program of the Zoltrav JIG laptop EC programmer")
set(CPACK_PACKAGE_DESCRIPTION
"Reads, erases, writes and verifies the flash of laptop embedded
controllers (ENE KB90xx, ITE IT8xxx, Nuvoton NPCE, Microchip MEC)
through the Zoltrav JIG, a USB programmer plugged into the laptop's
keyboard connector; reads and writes EDID EEPROMs of LCD panels,
tests keyboards and updates the JIG's own firmware. Comes with a
window program and a terminal front end, both with a built-in
simulated JIG.")
# A Debian package installs into /usr whatever the build folder's prefix.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
