# Install rules: the shared library, its header, the aacrdr tool, a pkg-config file and a CMake
# package (find_package(aacrdr) gives the imported target aacrdr::aacrdr).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(AACRDR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/aacrdr)
set(AACRDR_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS aacrdr EXPORT aacrdrTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/aacrdr.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

if(TARGET aacrdr_cli)
  # The installed tool finds the installed library wherever the prefix is moved.
  file(RELATIVE_PATH AACRDR_BIN_TO_LIB /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
  if(APPLE)
    set_target_properties(aacrdr_cli PROPERTIES INSTALL_RPATH "@loader_path/${AACRDR_BIN_TO_LIB}")
  elseif(NOT WIN32)
    set_target_properties(aacrdr_cli PROPERTIES INSTALL_RPATH "$ORIGIN/${AACRDR_BIN_TO_LIB}")
  endif()
  install(TARGETS aacrdr_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT aacrdrTargets NAMESPACE aacrdr:: DESTINATION ${AACRDR_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/aacrdrConfig.cmake.in
  ${PROJECT_BINARY_DIR}/aacrdrConfig.cmake INSTALL_DESTINATION ${AACRDR_CMAKE_DIR})
# The soname carries the major version, so any release of the same major version will do.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/aacrdrConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/aacrdrConfig.cmake
  ${PROJECT_BINARY_DIR}/aacrdrConfigVersion.cmake DESTINATION ${AACRDR_CMAKE_DIR})

# The .pc file finds the prefix from its own place, so `cmake --install --prefix` anywhere
# gives a working file.
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
  set(AACRDR_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
  set(AACRDR_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
else()
  file(RELATIVE_PATH AACRDR_PC_UP /prefix/${AACRDR_PKGCONFIG_DIR} /prefix)
  string(REGEX REPLACE "/$" "" AACRDR_PC_UP "${AACRDR_PC_UP}")
  set(AACRDR_PC_PREFIX "\${pcfiledir}/${AACRDR_PC_UP}")
  set(AACRDR_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE ${CMAKE_INSTALL_INCLUDEDIR})
  set(AACRDR_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
else()
  set(AACRDR_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/aacrdr.pc.in ${PROJECT_BINARY_DIR}/aacrdr.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/aacrdr.pc DESTINATION ${AACRDR_PKGCONFIG_DIR})
