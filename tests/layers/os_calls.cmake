# Finds operating-system calls outside platform/: every file under the folders given (and every
# file named) is read line by line, and each include of a system header or call that belongs to
# platform/ is reported. Fails when it finds one.
#   cmake -DROOT=dir [-DFOLDERS=app,job,...] [-DFILES=tests/x.h,...] [-DSKIP=a.h,...]
#         [-DPATHS=ON] -P os_calls.cmake
# (commas between names, as a test's command line cannot carry CMake's ';' lists through).
# PATHS=ON also refuses <filesystem>, whose narrow paths are not UTF-8 on every system: the
# program's paths go through platform/paths.h.
cmake_minimum_required(VERSION 3.20)
if(NOT DEFINED ROOT OR (NOT DEFINED FOLDERS AND NOT DEFINED FILES))
    message(FATAL_ERROR "os_calls.cmake needs ROOT and FOLDERS or FILES")
endif()

foreach(list FOLDERS FILES SKIP)
    string(REPLACE "," ";" ${list} "${${list}}")
endforeach()

# Headers of POSIX and Linux.
set(header_rule
    "#[ \t]*include[ \t]*<(unistd|fcntl|dirent|pwd|grp|signal|sched|spawn|termios|poll|dlfcn|mntent)\\.h>"
    "#[ \t]*include[ \t]*<(sys|linux)/[^>]*>"
    "#[ \t]*include[ \t]*<csignal>")
if(PATHS)
    list(APPEND header_rule "#[ \t]*include[ \t]*<filesystem>")
endif()
# Calls that read the environment or ask the system about files, memory or temporary folders.
set(call_rule
    "(^|[^A-Za-z0-9_])(getenv|secure_getenv|setenv|unsetenv|putenv|sysconf|mkdtemp|mkstemp|stat|lstat|fstat|fstatat|getcwd|chdir|readlink|isatty|sigaction|getpwuid_r|getpwuid)[ \t]*\\("
    "struct[ \t]+stat[^A-Za-z0-9_]")

set(sources ${FILES})
foreach(folder ${FOLDERS})
    file(GLOB_RECURSE in_folder RELATIVE "${ROOT}"
         "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.c")
    list(APPEND sources ${in_folder})
endforeach()
if(NOT sources)
    message(FATAL_ERROR "no source file found under ${ROOT} in: ${FOLDERS} ${FILES}")
endif()

set(found 0)
foreach(source ${sources})
    if(source IN_LIST SKIP)
        continue()
    endif()
    # One list element a line: the characters that CMake's lists treat specially are set aside.
    file(READ "${ROOT}/${source}" content)
    string(REPLACE ";" "<semicolon>" content "${content}")
    string(REPLACE "[" "<open>" content "${content}")
    string(REPLACE "]" "<close>" content "${content}")
    string(REPLACE "\\" "<backslash>" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        # A comment may name a call; only code counts.
        string(REGEX REPLACE "//.*$" "" code "${line}")
        foreach(rule ${header_rule} ${call_rule})
            if(code MATCHES "${rule}")
                string(REPLACE "<semicolon>" ";" shown "${code}")
                message("${source}:${number}: belongs in platform/: ${shown}")
                math(EXPR found "${found} + 1")
                break()
            endif()
        endforeach()
    endforeach()
endforeach()

if(found GREATER 0)
    message(FATAL_ERROR "${found} operating-system call(s) outside platform/")
endif()
list(LENGTH sources count)
message("no operating-system call outside platform/ in ${count} files")
