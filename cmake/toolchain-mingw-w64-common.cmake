# Shared part of the mingw-w64 cross toolchains; the including file sets
# PONDARA_MINGW_TRIPLET and CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model: std::thread and std::mutex work without extra libraries.
set(CMAKE_C_COMPILER ${PONDARA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PONDARA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PONDARA_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PONDARA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs are shipped as single files: no libgcc, libstdc++ or winpthread DLLs beside
# them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
