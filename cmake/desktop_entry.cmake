# Writes the menu entry at install time (included from install(CODE)), when the prefix is known:
# it names the installed program by its full path, since a prefix's games folder need not be on
# PATH. Expects TOLV_SOURCE_DIR, TOLV_BINDIR, TOLV_DATADIR and TOLV_APP_ID.
if(IS_ABSOLUTE "${TOLV_BINDIR}")
  set(program "${TOLV_BINDIR}/tolv")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${TOLV_BINDIR}/tolv")
endif()
# The path as one argument of the entry's Exec line: a path with a space or another reserved
# character is quoted, and inside the quotes " ` $ and \ are escaped, the backslashes once more
# for the entry's string escapes. % is doubled, or it would start a field code.
set(TOLV_EXEC "${program}")
string(REPLACE "%" "%%" TOLV_EXEC "${TOLV_EXEC}")
if(TOLV_EXEC MATCHES "[] \t\n\"'\\\\><~|&;$*?#()`[]")
  string(REPLACE "\\" "\\\\\\\\" TOLV_EXEC "${TOLV_EXEC}")
  foreach(special "\"" "`" "$")
    string(REPLACE "${special}" "\\\\${special}" TOLV_EXEC "${TOLV_EXEC}")
  endforeach()
  set(TOLV_EXEC "\"${TOLV_EXEC}\"")
endif()
# Written straight to its place, so installs into several prefixes at once don't share a file.
set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${TOLV_DATADIR}/applications/${TOLV_APP_ID}.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${TOLV_SOURCE_DIR}/data/${TOLV_APP_ID}.desktop.in" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
