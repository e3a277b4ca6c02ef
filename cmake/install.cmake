# What `cmake --install` and the package ship, in two components:
#   runtime  the Windows launcher with its README and user docs (the zip);
#   sdk      the kit for service library authors: the header, the CMake
#            package (find_package(tovel_mira)) and the sample service as a
#            template.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/tovel_mira)
install(TARGETS tovel_mira_service EXPORT tovel_mira-targets FILE_SET HEADERS COMPONENT sdk)
install(EXPORT tovel_mira-targets NAMESPACE tovel_mira:: DESTINATION ${package_dir} COMPONENT sdk)
# A header only, so any architecture may find it; the config file itself
# turns away builds the launcher could not load.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/tovel_mira-config-version.cmake
  COMPATIBILITY SameMinorVersion ARCH_INDEPENDENT)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/tovel_mira-config.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/tovel_mira-config-version.cmake
        DESTINATION ${package_dir} COMPONENT sdk)
install(FILES ${PROJECT_SOURCE_DIR}/examples/sample_service/CMakeLists.txt
              ${PROJECT_SOURCE_DIR}/examples/sample_service/sample_service.c
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tovel_mira/sample_service COMPONENT sdk)

if(NOT WIN32)
  return()
endif()

# Flat, as it is deployed: the service library goes next to the exe.
install(TARGETS tovel_mira RUNTIME DESTINATION . COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/docs/usage.md
              ${PROJECT_SOURCE_DIR}/docs/logging.md
              ${PROJECT_SOURCE_DIR}/docs/service-library.md
        DESTINATION docs COMPONENT runtime)

# `cpack --preset windows`: one zip of the runtime component.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win32)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};runtime;/")
include(CPack)
