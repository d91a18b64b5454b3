# Installation: the shared library, its header, a CMake package
# (find_package(ZwMotV2) -> ZwMotV2::ZwMotV2) and a pkg-config file (zwmotv2).
# Both package descriptions locate the prefix relative to themselves, so an
# installed tree may be moved or installed with `cmake --install --prefix`.
include(CMakePackageConfigHelpers)

set(ZWMOT_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/ZwMotV2")
set(ZWMOT_INSTALL_PKGCONFIGDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

install(TARGETS ZwMotV2 EXPORT ZwMotV2Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/include/ZwMotV2.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

install(EXPORT ZwMotV2Targets
  NAMESPACE ZwMotV2::
  DESTINATION ${ZWMOT_INSTALL_CMAKEDIR}
  COMPONENT development)
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/ZwMotV2Config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/ZwMotV2Config.cmake
  INSTALL_DESTINATION ${ZWMOT_INSTALL_CMAKEDIR})
write_basic_package_version_file(
  ${CMAKE_CURRENT_BINARY_DIR}/ZwMotV2ConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/ZwMotV2Config.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/ZwMotV2ConfigVersion.cmake
  DESTINATION ${ZWMOT_INSTALL_CMAKEDIR}
  COMPONENT development)

# pkg-config: the prefix is found from the .pc file's own directory.
foreach(dir PKGCONFIGDIR LIBDIR INCLUDEDIR)
  if(dir STREQUAL "PKGCONFIGDIR")
    set(_path "${ZWMOT_INSTALL_PKGCONFIGDIR}")
  else()
    set(_path "${CMAKE_INSTALL_${dir}}")
  endif()
  if(IS_ABSOLUTE "${_path}")
    message(FATAL_ERROR "Install directories must be relative to the prefix for a relocatable package: ${_path}")
  endif()
endforeach()
file(RELATIVE_PATH ZWMOT_PC_TO_PREFIX
  "/prefix/${ZWMOT_INSTALL_PKGCONFIGDIR}" "/prefix")
string(REGEX REPLACE "/$" "" ZWMOT_PC_TO_PREFIX "${ZWMOT_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zwmotv2.pc.in
  ${CMAKE_CURRENT_BINARY_DIR}/zwmotv2.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zwmotv2.pc
  DESTINATION ${ZWMOT_INSTALL_PKGCONFIGDIR}
  COMPONENT development)

# The Python package, when an interpreter is found.
include(${CMAKE_CURRENT_LIST_DIR}/Python.cmake)
