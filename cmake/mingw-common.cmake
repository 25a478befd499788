# Shared part of the two mingw-w64 toolchain files; CORVANE_MINGW_TRIPLE names
# the target. The suffixed compiler names are used on purpose: the plain ones
# follow whatever the system's alternatives point at.
set(CMAKE_C_COMPILER ${CORVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CORVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${CORVANE_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${CORVANE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Without -static the executables would need the compiler's own DLLs
# (libgcc, libstdc++), which no Windows machine has.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Lets CMake (and CTest) run the built programs here, under wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine.sh run)
