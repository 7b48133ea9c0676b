# The project's version as the Debian changelog, the AppStream release and the manual pages state
# it; a release that bumps one and forgets another fails here.
cmake_minimum_required(VERSION 3.25)
file(STRINGS "${SOURCE}/debian/changelog" changelog LIMIT_COUNT 1)
string(REGEX MATCH "^pixelquetscher \\(([^)-]+)-[^)]+\\)" found "${changelog}")
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(FATAL_ERROR "debian/changelog: '${changelog}', the project is ${VERSION}")
endif()

file(READ "${SOURCE}/install/org.example.pixelquetscher.metainfo.xml" metainfo)
string(REGEX MATCH "<release version=\"([^\"]+)\"" found "${metainfo}")
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(FATAL_ERROR "metainfo: newest release '${CMAKE_MATCH_1}', the project is ${VERSION}")
endif()

foreach(page pixelquetscher.1 pixelquetscher-batch.1)
    file(STRINGS "${SOURCE}/install/${page}" th REGEX "^\\.TH ")
    if(NOT th MATCHES "\"Pixelquetscher ${VERSION}\"")
        message(FATAL_ERROR "${page}: '${th}', the project is ${VERSION}")
    endif()
endforeach()
