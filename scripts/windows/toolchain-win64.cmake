# Cross-builds for 64-bit Windows with Debian's MinGW-w64 compilers (the posix-thread variant:
# the win32-thread one has no std::thread in GCC 12), linked statically against the libraries
# that scripts/windows/libraries.sh built into PQ_WIN64_PREFIX.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(PQ_WIN64_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PQ_WIN64_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PQ_WIN64_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PQ_WIN64_TRIPLE}-windres)
set(CMAKE_AR ${PQ_WIN64_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${PQ_WIN64_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# The prefix comes from the environment on the first configure and is kept in the cache after.
if(NOT PQ_WIN64_PREFIX)
    set(PQ_WIN64_PREFIX "$ENV{PQ_WIN64_PREFIX}")
endif()
if(NOT PQ_WIN64_PREFIX)
    message(FATAL_ERROR "PQ_WIN64_PREFIX names no folder: run scripts/windows/libraries.sh first")
endif()
set(PQ_WIN64_PREFIX "${PQ_WIN64_PREFIX}" CACHE PATH "Prefix of the cross-built libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PQ_WIN64_PREFIX)

set(CMAKE_FIND_ROOT_PATH "${PQ_WIN64_PREFIX}" /usr/${PQ_WIN64_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config sees only the cross prefix, never the host's -dev packages.
set(ENV{PKG_CONFIG_LIBDIR} "${PQ_WIN64_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Static through and through: the programs then need only what every Windows has. The libraries
# are built with Debian's stack protector and fortified calls, whose runtime is GCC's libssp: the
# flag at link time has the driver add it after every library.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -fstack-protector-strong")
