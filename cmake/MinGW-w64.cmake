# Cross-builds for 64-bit Windows with Debian's MinGW-w64 compilers. The
# -posix variants bring the C++ threads the framework uses.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW-w64.cmake ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(WENDLE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${WENDLE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WENDLE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${WENDLE_MINGW_PREFIX}-windres)

# Further roots (the image libraries built for Windows) may be given with
# -DCMAKE_FIND_ROOT_PATH=...
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${WENDLE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Both: the framework's CMake package (and its native juceaide) is the build
# machine's, the image libraries' are built for Windows.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The C and C++ runtimes go into each binary, so the plug-in and the app need
# only the DLLs every Windows has.
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endforeach()
