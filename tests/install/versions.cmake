# The version is written once, in debian/changelog; the build makes the rest from it. Fails when a
# made file lost it or when a file of the tree types it again (as "Pixelquetscher X.Y",
# "pixelquetscher-X.Y-setup.exe", "VERSION X.Y", version="X.Y").
cmake_minimum_required(VERSION 3.25)
string(REPLACE "." "\\." version "${VERSION}")

foreach(made IN LISTS MADE)
    file(READ "${made}" text)
    if(NOT text MATCHES "(Pixelquetscher |release version=\")${version}[\" ]")
        message(FATAL_ERROR "${made} does not carry the version ${VERSION}")
    endif()
endforeach()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${SOURCE}" "${SOURCE}/*")
set(typed "")
foreach(file IN LISTS files)
    if(file MATCHES "^(\\.git|build[^/]*|out|fuzz/corpus[^/]*)/" OR file STREQUAL "debian/changelog"
       OR NOT file MATCHES "(\\.(cpp|h|in|txt|cmake|sh|nsi|xml|md|rc|manifest|desktop|1|json|yml)|/run|/rules|/control|CMakeLists\\.txt)$")
        continue()
    endif()
    file(STRINGS "${SOURCE}/${file}" hits REGEX "([Pp]ixelquetscher[-_: ]|VERSION[ =]\"?|version=\")${version}([^0-9]|$)")
    foreach(hit IN LISTS hits)
        string(APPEND typed "\n  ${file}: ${hit}")
    endforeach()
endforeach()
if(typed)
    message(FATAL_ERROR "the version ${VERSION} is typed outside debian/changelog:${typed}")
endif()
