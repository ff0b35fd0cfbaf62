# Cross build for 32-bit Windows, the platform the programs are delivered for:
#   cmake --preset mingw32
set(PONDARA_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-w64-common.cmake)

# The x87 unit rounds doubles through 80-bit registers; SSE2 arithmetic rounds every
# operation to double, as the native 64-bit build does, so both builds print the same
# digits.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
