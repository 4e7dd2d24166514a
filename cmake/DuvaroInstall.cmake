# Where `cmake --install` and the .deb put the programs, the user guides, the desktop entry, the
# icon, the poll service and its example settings; the .deb depends on the Debian packages the
# programs need at run time.

set(DUVARO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

foreach(program duvaro duvaro-cli duvaro-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

if(TARGET duvaro)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/duvaro-guide.html
                ${PROJECT_SOURCE_DIR}/docs/duvaro-guide.zh_CN.html
          DESTINATION ${DUVARO_INSTALL_DOCDIR})
  install(FILES ${DUVARO_PACKAGING_DIR}/duvaro.desktop
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  install(FILES ${DUVARO_PACKAGING_DIR}/duvaro.svg
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
endif()

# The poll service and its example settings. The unit names duvaro-cli where this install puts
# it (/usr/bin in the .deb, /usr/local/bin after `cmake --install --prefix /usr/local`), so it
# is written at install time, when the prefix is known, into a file of its own for each install
# (two may run at once). Nothing enables it.
if(TARGET duvaro-cli)
  install(CODE "
    set(DUVARO_CLI \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/duvaro-cli\")
    set(DUVARO_POLL_EXAMPLE \"\${CMAKE_INSTALL_PREFIX}/${DUVARO_INSTALL_DOCDIR}/poll.ini.example\")
    string(RANDOM LENGTH 16 unique)
    set(unit \"${PROJECT_BINARY_DIR}/packaging/duvaro-poll.service.\${unique}\")
    configure_file(\"${DUVARO_PACKAGING_DIR}/duvaro-poll.service.in\" \"\${unit}\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE
         RENAME duvaro-poll.service FILES \"\${unit}\")
    file(REMOVE \"\${unit}\")
  ")
  install(FILES ${DUVARO_PACKAGING_DIR}/poll.ini.example DESTINATION ${DUVARO_INSTALL_DOCDIR})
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
# The shared libraries the programs link (Qt, SQLite, mosquitto, libmodbus, the C++ runtime)
# come from dpkg-shlibdeps; what the programs load or start without linking it is named here:
# the Qt platform plugins, a CJK font (without one every label is a box), Qt's Chinese
# translations and xdg-open, through which the about box's link opens the user guide.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, fonts-wqy-zenhei, qt6-translations-l10n, xdg-utils")
# The programs without their symbols and debugging sections: about 1.8 MB instead of 43 MB.
set(CPACK_STRIP_FILES ON)
include(CPack)
