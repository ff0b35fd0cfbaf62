# What the distributable folder holds besides the programs (their install() rules sit with
# their targets): the example batch with the soils table it needs, the example design
# tables, and how to run them.
# `cmake --install <build> --prefix <dir>` makes the folder; `cpack` (ZIP) zips it, and
# `cpack -G DEB` makes a Debian package that installs into /usr.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
        DESTINATION ${PONDARA_INSTALL_DATADIR}/example
        FILES_MATCHING PATTERN "*.txt" PATTERN "*.csv" PATTERN "README.md")
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/README-windows.txt DESTINATION . RENAME README.txt)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/docs/README-linux.txt
          DESTINATION ${PONDARA_INSTALL_DATADIR} RENAME README.txt)
  # The manual names installed files by their full paths, which depend on the prefix: known
  # only when installing (cpack installs into /usr, the set-up into /usr/local), so the page
  # is made then.
  install(CODE "
    set(PONDARA_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(PONDARA_VERSION \"${PROJECT_VERSION}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/docs/pondara_multiple.1.in\"
                   \"${PROJECT_BINARY_DIR}/pondara_multiple.1\" @ONLY)")
  install(FILES ${PROJECT_BINARY_DIR}/pondara_multiple.1 DESTINATION share/man/man1)
  # Completion of commands, options and file names in bash; bash-completion looks in
  # share/bash-completion/completions under /usr and /usr/local alike.
  install(FILES ${PROJECT_SOURCE_DIR}/shell/completion/pondara_multiple.bash
          DESTINATION share/bash-completion/completions RENAME pondara_multiple)
endif()

set(CPACK_PACKAGE_NAME pondara)
set(CPACK_PACKAGE_VENDOR "Pondara")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_SYSTEM_NAME win32)
  else()
    set(CPACK_SYSTEM_NAME win64)
  endif()
else()
  set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "water balance of rain gardens and bioretention basins")
set(CPACK_PACKAGE_CONTACT "Pondara developers <pondara@localhost>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Simulates stormwater infiltration facilities over an hourly rainfall record: ponding,\n\
overflow, infiltration, underdrain, evapotranspiration and recharge. The program\n\
pondara_multiple runs batches of designs from the command line, in a Qt window or\n\
among MPI ranks; the Python module pondara runs and sizes designs from scripts.")
# The libraries the programs and modules link (C++ runtime, Qt 6, Open MPI) are found by
# dpkg-shlibdeps; the Python module needs the interpreter it was built for, and numpy.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(PONDARA_BUILD_PYTHON)
  set(pondara_python_abi "${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}")
  math(EXPR pondara_python_next "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "python3 (>= ${pondara_python_abi}), python3 (<< ${Python3_VERSION_MAJOR}.${pondara_python_next}), python3-numpy")
endif()
include(CPack)
