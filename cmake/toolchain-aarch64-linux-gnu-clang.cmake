# Cross build for 64-bit ARM Linux with the host's clang, against the same
# Debian multiarch libraries and GCC cross runtime as
# toolchain-aarch64-linux-gnu.cmake; programs run under qemu-user.
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-aarch64-linux-gnu.cmake)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
