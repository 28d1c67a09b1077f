# Cross build for the unit: a DM365 with an ARM926EJ-S core (ARMv5TE, no
# FPU) running a little-endian soft-float EABI user space, which is Debian's
# armel. scripts/deps-armel.sh installs the cross compiler, qemu-user and
# the sysroot with the armel libraries and headers this build links against.
#
# Tests built with this file run here under qemu-arm emulating the same
# core, through CMAKE_CROSSCOMPILING_EMULATOR (ctest and
# gtest_discover_tests use it).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabi)

set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_C_FLAGS_INIT "-mcpu=arm926ej-s")
set(CMAKE_CXX_FLAGS_INIT "-mcpu=arm926ej-s")

if(DEFINED ENV{KT9_ARMEL_SYSROOT})
  set(KT9_ARMEL_SYSROOT "$ENV{KT9_ARMEL_SYSROOT}")
else()
  set(KT9_ARMEL_SYSROOT "/opt/kt9-armel-sysroot")
endif()
if(NOT EXISTS "${KT9_ARMEL_SYSROOT}/usr/include/stdio.h")
  message(FATAL_ERROR "no armel sysroot at ${KT9_ARMEL_SYSROOT}: run scripts/deps-armel.sh")
endif()
set(CMAKE_SYSROOT "${KT9_ARMEL_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must see the armel .pc files only, never this machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${KT9_ARMEL_SYSROOT}/usr/lib/arm-linux-gnueabi/pkgconfig:${KT9_ARMEL_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${KT9_ARMEL_SYSROOT}")
set(ENV{PKG_CONFIG_PATH} "")

find_program(KT9_QEMU_ARM qemu-arm)
if(KT9_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${KT9_QEMU_ARM};-cpu;arm926;-L;${KT9_ARMEL_SYSROOT}")
endif()
