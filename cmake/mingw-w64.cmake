# Cross-builds the Windows program with mingw-w64 (64-bit, posix thread model) and runs what it
# builds through wine: ctest and GoogleTest's test discovery both go through the emulator.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# mingw's <cmath> names M_PI and its kin in strict C++ only when asked to, as glibc's always does.
set(CMAKE_CXX_FLAGS_INIT "-D_USE_MATH_DEFINES")

# Every program links the C++ runtime and winpthread statically, so that it needs only the
# system's own DLLs. Its main thread gets Linux's 8 MiB of stack rather than Windows' 2 MiB:
# tests keep pictures of 1.2 MB each as local variables.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--stack,8388608")

# wine in a quiet prefix of the build tree, made on first use.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wine-prefix)
