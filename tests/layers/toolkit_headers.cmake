# Fails when a file outside the Qt back end (ui/qt/ and its tests, tests/ui/qt/) includes a Qt
# header, so that a second back end can replace it without touching the rest.
#   cmake -DSOURCE_DIR=<source tree> -P toolkit_headers.cmake
set(folders app bench cli common fuzz image job persist platform tests ui)
set(offenders "")
foreach(folder ${folders})
    file(GLOB_RECURSE files LIST_DIRECTORIES false
         "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.hpp" "${SOURCE_DIR}/${folder}/*.c"
         "${SOURCE_DIR}/${folder}/*.cc" "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.inc")
    foreach(file ${files})
        file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
        if(relative MATCHES "^(ui/qt|tests/ui/qt)/")
            continue()
        endif()
        file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z0-9]+|Qt[A-Za-z0-9]*/[^>\"]+)[>\"]")
        foreach(line ${includes})
            string(STRIP "${line}" line)
            list(APPEND offenders "${relative}: ${line}")
        endforeach()
    endforeach()
endforeach()
if(offenders)
    list(JOIN offenders "\n  " text)
    message(FATAL_ERROR "Qt headers outside ui/qt/:\n  ${text}")
endif()
message(STATUS "No Qt header outside ui/qt/")
