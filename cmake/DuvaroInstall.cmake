# Where `cmake --install` and the .deb put the programs, the user guide, the desktop entry and
# the icon; the .deb depends on the Debian packages the programs need at run time.

set(DUVARO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

foreach(program duvaro duvaro-cli duvaro-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

if(TARGET duvaro)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/duvaro-guide.html DESTINATION ${DUVARO_INSTALL_DOCDIR})
  install(FILES ${DUVARO_PACKAGING_DIR}/duvaro.desktop
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  install(FILES ${DUVARO_PACKAGING_DIR}/duvaro.svg
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME duvaro)
set(CPACK_PACKAGE_VENDOR "Duvaro")
set(CPACK_PACKAGE_CONTACT "Duvaro developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Wired M-Bus meter reader, point-table export and simulator")
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The shared libraries the programs link (Qt, SQLite, mosquitto, libmodbus, the C++ runtime) come from
# dpkg-shlibdeps; what the programs load without linking it is named here: the Qt platform
# plugins, a CJK font (without one every label is a box) and Qt's Chinese translations.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-wqy-zenhei, qt6-translations-l10n")
include(CPack)
