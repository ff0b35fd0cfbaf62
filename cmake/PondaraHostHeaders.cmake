# Header-only libraries for a cross build.
#
# A cross toolchain searches the target's root only (/usr/<triplet>), where no package puts
# CLI11 or nlohmann-json; the host's Debian packages hold the very same headers, which need
# no compiling for the host. Adding all of the host's /usr/include to a Windows build would
# let glibc headers shadow the target's, so each library gets a directory of its own in the
# build tree holding one link to its header directory, and an imported target that names it.
#
#   pondara_host_header_library(<target> <subdirectory> <header inside it>)
#   e.g. pondara_host_header_library(CLI11::CLI11 CLI CLI.hpp)
function(pondara_host_header_library target subdir header)
  if(TARGET ${target})
    return()
  endif()
  string(MAKE_C_IDENTIFIER "${target}" id)
  find_path(PONDARA_HOST_${id}_ROOT NAMES ${subdir}/${header}
            PATHS /usr/include /usr/local/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT PONDARA_HOST_${id}_ROOT)
    message(FATAL_ERROR "${target}: ${subdir}/${header} is not installed on this host "
                        "(Debian: libcli11-dev, nlohmann-json3-dev)")
  endif()
  set(dir ${CMAKE_BINARY_DIR}/host-headers/${id})
  file(MAKE_DIRECTORY ${dir})
  file(CREATE_LINK ${PONDARA_HOST_${id}_ROOT}/${subdir} ${dir}/${subdir} SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${dir})
endfunction()
