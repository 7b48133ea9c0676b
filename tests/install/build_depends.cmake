# Every package that scripts/pq.sh builds the programs from is a build dependency of the Debian
# package too, so a new library cannot be forgotten there.
cmake_minimum_required(VERSION 3.25)
file(READ "${SOURCE}/scripts/pq.sh" script)
string(REGEX MATCH "\nbuild_packages=\\(([^)]*)\\)" found "${script}")
if(NOT found)
    message(FATAL_ERROR "scripts/pq.sh: no build_packages=(...) list")
endif()
string(REGEX REPLACE "[ \t\n]+" ";" wanted "${CMAKE_MATCH_1}")
list(FILTER wanted EXCLUDE REGEX "^$")

file(READ "${SOURCE}/debian/control" control)
string(REGEX MATCH "\nBuild-Depends:(([^\n]|\n[ \t])*)" found "${control}")
string(REGEX REPLACE "\\([^)]*\\)|\\[[^]]*\\]" "" depends "${CMAKE_MATCH_1}")
string(REGEX REPLACE "[ \t\n]" "" depends "${depends}")
string(REPLACE "," ";" depends "${depends}")

foreach(package IN LISTS wanted)
    if(NOT package IN_LIST depends)
        message(FATAL_ERROR "${package} is in build_packages of scripts/pq.sh but not in "
                            "Build-Depends of debian/control (${depends})")
    endif()
endforeach()
