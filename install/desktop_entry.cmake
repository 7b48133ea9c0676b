# Runs at install time: writes the application-menu entry with the program's final absolute path
# (the prefix may be chosen only now, by "cmake --install --prefix") and installs it.
if(IS_ABSOLUTE "${PQ_BINDIR}")
    set(program "${PQ_BINDIR}/pixelquetscher")
else()
    set(program "${CMAKE_INSTALL_PREFIX}/${PQ_BINDIR}/pixelquetscher")
endif()
# One Exec argument in double quotes: \ " ` $ get a backslash, % is doubled; then the key-file
# level doubles every backslash once more.
set(quoted "${program}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
string(REPLACE "`" "\\`" quoted "${quoted}")
string(REPLACE "$" "\\$" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
set(PQ_EXEC "\"${quoted}\"")
configure_file("${PQ_DESKTOP_TEMPLATE}" "${PQ_DESKTOP_OUT}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${PQ_DATADIR}/applications" TYPE FILE
     FILES "${PQ_DESKTOP_OUT}")
