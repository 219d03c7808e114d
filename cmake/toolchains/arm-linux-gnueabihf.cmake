# 32-bit ARM (ARMv7, hard float) with Debian's cross compiler; tests run under qemu-arm.
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(AACRDR_CROSS_TRIPLE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER ${AACRDR_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${AACRDR_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${AACRDR_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs (and GoogleTest's test discovery) run through user-mode emulation.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/${AACRDR_CROSS_TRIPLE})
