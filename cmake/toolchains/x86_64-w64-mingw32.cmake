# Windows (x86-64) with Debian's mingw-w64; the library is a DLL and tests run under wine.
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(AACRDR_CROSS_TRIPLE x86_64-w64-mingw32)

# The posix thread model: GoogleTest needs std::mutex, which the win32 one lacks in GCC 12.
set(CMAKE_C_COMPILER ${AACRDR_CROSS_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${AACRDR_CROSS_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${AACRDR_CROSS_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${AACRDR_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs and the DLL carry the compiler's runtimes (libgcc, libstdc++, winpthread), so they
# import system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
