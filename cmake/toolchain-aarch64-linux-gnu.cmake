# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu.
# Target libraries come from Debian multiarch (e.g. libgtest-dev:arm64), which
# installs them under /usr/lib/aarch64-linux-gnu; tests and tools run under
# qemu-user through the emulator below.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# The cross toolchain's own tree plus the multiarch root. Programs (nm,
# pkg-config, ...) come from the host, everything linked from the target.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# With the arm64 libc installed through multiarch, plain qemu-aarch64 finds the
# right loader and libraries; pointing it at /usr/aarch64-linux-gnu with -L
# mixes two libcs and makes any program that starts a thread hang.
find_program(ZWMOT_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZWMOT_QEMU_AARCH64})
