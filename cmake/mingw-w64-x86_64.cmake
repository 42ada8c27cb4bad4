# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the POSIX thread
# model: std::thread and std::mutex need it).
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZJIG_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZJIG_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZJIG_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZJIG_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZJIG_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs run without the compiler's DLLs beside them, and without
# zlib's (libz-mingw-w64-dev).
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests and programs built here run under wine.
find_program(ZJIG_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(ZJIG_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZJIG_WINE})
endif()
