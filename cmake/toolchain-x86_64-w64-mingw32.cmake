# Cross build for 64-bit Windows. Not a delivered platform: it lets the Windows code run
# under a 64-bit-only Wine where 32-bit programs cannot start (cmake --preset mingw64).
set(PONDARA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-w64-common.cmake)
