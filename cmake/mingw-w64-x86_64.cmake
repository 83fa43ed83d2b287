# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the -posix
# thread model, so std::thread and friends work as on Linux).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUENDRAFEL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUENDRAFEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUENDRAFEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUENDRAFEL_MINGW_TRIPLE}-windres)

# Libraries come from the MinGW sysroot and from our own static builds of
# SDL2, libpng, GoogleTest and CLI11 (packaging/windows/third_party.sh puts them in
# the user's cache, outside any clone); never from the Linux system.
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(QUENDRAFEL_WINDOWS_DEPS "$ENV{XDG_CACHE_HOME}/quendrafel/mingw-w64-x86_64")
else()
  set(QUENDRAFEL_WINDOWS_DEPS "$ENV{HOME}/.cache/quendrafel/mingw-w64-x86_64")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${QUENDRAFEL_MINGW_TRIPLE} ${QUENDRAFEL_WINDOWS_DEPS}/sdl2
    ${QUENDRAFEL_WINDOWS_DEPS}/libpng ${QUENDRAFEL_WINDOWS_DEPS}/googletest ${QUENDRAFEL_WINDOWS_DEPS}/cli11)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static C and C++ runtimes and winpthread: the programs need no DLL beyond
# Windows' own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Debian's MinGW zlib ships a DLL import library beside the static one.
set(ZLIB_USE_STATIC_LIBS ON)

# MinGW's time.h offers POSIX's localtime_r only when asked.
set(CMAKE_CXX_FLAGS_INIT "-D_POSIX_THREAD_SAFE_FUNCTIONS")
