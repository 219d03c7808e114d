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
# Programs run with the loader and C library of Debian's armhf port (libc6:armhf, installed
# with the host's own), finding the cross toolchain's libstdc++ beside them: the toolchain's
# copy of the C library is older, and under qemu-arm 7.2 its pthread_create crashes.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /
    -E LD_LIBRARY_PATH=/lib/${AACRDR_CROSS_TRIPLE}:/usr/${AACRDR_CROSS_TRIPLE}/lib)
