# What the distributable folder holds besides the programs (their install() rules sit with
# their targets): the example batch with the soils table it needs, the example design
# tables, and how to run them.
# `cmake --install <build> --prefix <dir>` makes the folder; `cpack` (ZIP) zips it.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
        DESTINATION ${PONDARA_INSTALL_DATADIR}/example
        FILES_MATCHING PATTERN "*.txt" PATTERN "*.csv" PATTERN "README.md")
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/README-windows.txt DESTINATION . RENAME README.txt)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/docs/README-linux.txt
          DESTINATION ${PONDARA_INSTALL_DATADIR} RENAME README.txt)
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
include(CPack)
