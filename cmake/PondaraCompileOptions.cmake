# Compile options shared by every Pondara target.
#
# Results are compared with an independent reference to the last printed digit, and the
# saturation, overflow and storm tests turn on the last bit of a double: the compiler must
# neither fuse multiply-adds nor reassociate sums.
add_library(pondara_compile_options INTERFACE)
add_library(pondara::compile_options ALIAS pondara_compile_options)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(pondara_compile_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
    -ffp-contract=off -fno-fast-math
    # Position-independent code need not let another library replace our functions, so
    # calls inside the core stay direct and inlinable.
    -fno-semantic-interposition)
  if(PONDARA_WERROR)
    target_compile_options(pondara_compile_options INTERFACE -Werror)
  endif()
  # GCC 12 at -O3 (the Release build) reads std::string's operator+ as a memcpy that may
  # overlap itself (GCC bug 105329; GCC 13 mends it): a warning about the library's own code
  # wherever a text is joined, never about ours. Older and newer compilers keep the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(pondara_compile_options INTERFACE $<$<CONFIG:Release>:-Wno-restrict>)
  endif()
  if(PONDARA_TSAN)
    if(PONDARA_SANITIZE)
      message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer cannot share a build")
    endif()
    target_compile_options(pondara_compile_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(pondara_compile_options INTERFACE -fsanitize=thread)
  endif()
  # GCC's "undefined" leaves out float-cast-overflow: a double beyond the range of the
  # integer it is converted to, which is undefined behaviour all the same.
  if(PONDARA_SANITIZE)
    target_compile_options(pondara_compile_options INTERFACE
      -fsanitize=address,undefined,float-cast-overflow
      -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
    target_link_options(pondara_compile_options INTERFACE
      -fsanitize=address,undefined,float-cast-overflow)
    # With the sanitizers' checks inlined, GCC's flow analysis calls members of the standard
    # library's std::function (inside std::regex) maybe uninitialized: the plain build,
    # which treats warnings as errors, keeps the warning.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(pondara_compile_options INTERFACE -Wno-maybe-uninitialized)
    endif()
  endif()
endif()

# Every library a fuzz target calls is built with the fuzzer's coverage and the same
# sanitizers, so a fault anywhere below a reader ends the run.
if(PONDARA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "PONDARA_FUZZ needs clang (libFuzzer): configure with "
                        "-DCMAKE_CXX_COMPILER=clang++-14, as scripts/fuzz.sh does.")
  endif()
  target_compile_options(pondara_compile_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fsanitize=float-cast-overflow
    -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
  target_link_options(pondara_compile_options INTERFACE
    -fsanitize=address,undefined -fsanitize=float-cast-overflow)
endif()

# Windows: mingw-w64's own C99 printf, not msvcrt's. msvcrt rounds exact halves away from
# zero (0.125 as %.2f gives 0.13, glibc 0.12), writes three-digit exponents (1e+022) and
# spells NaN 1.#QNAN; mingw-w64's printf gives glibc's digits, so the Windows programs
# print the Linux build's numbers. libstdc++ asks for it too; this keeps it so for C code
# and does not depend on that.
if(MINGW)
  target_compile_definitions(pondara_compile_options INTERFACE __USE_MINGW_ANSI_STDIO=1)
endif()
