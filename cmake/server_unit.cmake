# Writes the game server's systemd unit at install time (included from install(CODE)), when the
# prefix is known: it names the installed program by its full path. Expects TOLV_SOURCE_DIR,
# TOLV_BINDIR and TOLV_UNITDIR.
if(IS_ABSOLUTE "${TOLV_BINDIR}")
  set(TOLV_PROGRAM "${TOLV_BINDIR}/tolv")
else()
  set(TOLV_PROGRAM "${CMAKE_INSTALL_PREFIX}/${TOLV_BINDIR}/tolv")
endif()
if(IS_ABSOLUTE "${TOLV_UNITDIR}")
  set(unit "$ENV{DESTDIR}${TOLV_UNITDIR}/tolv-server.service")
else()
  set(unit "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${TOLV_UNITDIR}/tolv-server.service")
endif()
message(STATUS "Installing: ${unit}")
configure_file("${TOLV_SOURCE_DIR}/data/tolv-server.service.in" "${unit}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${unit}")
