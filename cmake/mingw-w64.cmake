# Cross-builds topo.exe for 64-bit Windows with the mingw-w64 compilers that
# use POSIX threads (Debian: g++-mingw-w64-x86-64-posix), and runs the test
# programs under Wine.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# One .exe that runs on a stock Windows: the C++ runtime, libgcc and the
# thread library are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(TOPO_WINE NAMES wine wine64)
if(TOPO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TOPO_WINE})
endif()
