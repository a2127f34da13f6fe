# The SDK as a package: cmake --install puts the public headers (those the umbrellas
# nuvix/NAME.hpp list, see cmake/Subsystem.cmake) and static libraries of platform,
# runtime, gm and toolkit under the prefix, with a CMake package config (find_package(NuvixSdk))
# and a pkg-config file (nuvix-sdk).
include(CMakePackageConfigHelpers)
set(nuvix_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/NuvixSdk)

install(EXPORT NuvixSdkTargets NAMESPACE Nuvix:: DESTINATION ${nuvix_cmake_dir})
configure_package_config_file(cmake/NuvixSdkConfig.cmake.in
  ${PROJECT_BINARY_DIR}/NuvixSdkConfig.cmake INSTALL_DESTINATION ${nuvix_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/NuvixSdkConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/NuvixSdkConfig.cmake ${PROJECT_BINARY_DIR}/NuvixSdkConfigVersion.cmake
  DESTINATION ${nuvix_cmake_dir})

# The pkg-config file finds the prefix from where it lies, so any --prefix of cmake --install works.
file(RELATIVE_PATH nuvix_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
configure_file(cmake/nuvix-sdk.pc.in ${PROJECT_BINARY_DIR}/nuvix-sdk.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/nuvix-sdk.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
