# What `cmake --install` and the packages ship, in components:
#   runtime  the Windows launcher with its own deployment README, the user
#            docs, the licences and the sample service prebuilt, for a first
#            run without a compiler (the deployer's zip, one per architecture);
#   sdk      the kit for service library authors: the header, the CMake
#            package (find_package(tovel_mira)), a toolchain file for each
#            architecture, the sample service as a template, a calling program's start of the launcher, the docs
#            and the licences (the author's zip);
#   symbols  the launcher's symbol file, to name the frames of a fatal
#            report, with a README that says how (kept apart: the shipped
#            exe is stripped; one per architecture, as the exe).
# The SDK is the same from either Windows build: one header and CMake
# package serve service libraries of both architectures.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Installing and packing take what is built and build nothing themselves:
# otherwise cpack would first build every test and benchmark, for a package
# that holds one exe. scripts/package.sh builds what the packages hold.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(legal_files ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES)
set(user_docs ${PROJECT_SOURCE_DIR}/docs/usage.md
              ${PROJECT_SOURCE_DIR}/docs/logging.md
              ${PROJECT_SOURCE_DIR}/docs/service-library.md)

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
# The Rust service, built with cargo, not CMake (see tests/e2e/rust_service_test.py).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/rust_service/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tovel_mira/rust_service COMPONENT sdk
        PATTERN target EXCLUDE PATTERN Cargo.lock EXCLUDE PATTERN .gitignore EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/examples/calling_program/start_launcher.c
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tovel_mira/calling_program COMPONENT sdk)
# A toolchain file per architecture, standing alone: the repository's own
# (cmake/<target>.cmake) share a file and carry what only its build needs.
function(tovel_mira_sdk_toolchain target processor library zip)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/toolchains/${target}.cmake)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/sdk/mingw-w64-toolchain.cmake.in ${file} @ONLY)
  install(FILES ${file} DESTINATION ${CMAKE_INSTALL_DATADIR}/tovel_mira/toolchains COMPONENT sdk)
endfunction()
tovel_mira_sdk_toolchain(i686-w64-mingw32 x86 "a 32-bit x86" win32)
tovel_mira_sdk_toolchain(x86_64-w64-mingw32 AMD64 "an x86-64" win64)
# ARM64's is clang's, not Debian's mingw-w64 GCC, which has no such target.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/sdk/aarch64-w64-mingw32-toolchain.cmake.in
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tovel_mira/toolchains RENAME aarch64-w64-mingw32.cmake
        COMPONENT sdk)
# The service library doc links to the other two: the kit carries all three,
# and how to check the kit itself.
install(FILES ${user_docs} ${PROJECT_SOURCE_DIR}/docs/verifying-a-release.md DESTINATION docs COMPONENT sdk)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/sdk/README.md ${legal_files} DESTINATION . COMPONENT sdk)

if(NOT WIN32)
  return()
endif()

# Flat, as it is deployed: the service library goes next to the exe.
install(TARGETS tovel_mira RUNTIME DESTINATION . COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/runtime/README.md ${legal_files} DESTINATION . COMPONENT runtime)
install(FILES ${user_docs} DESTINATION docs COMPONENT runtime)
# In a folder of its own: beside the exe it would be loaded at every start,
# in place of the deployer's own library. Stripped, as the exe: it is a
# demonstration, not something to debug.
install(TARGETS sample_service LIBRARY DESTINATION sample COMPONENT runtime)
target_link_options(sample_service PRIVATE -s)
# How a deployer checks the zip, the exe's signature and a rebuild.
install(FILES ${PROJECT_SOURCE_DIR}/docs/verifying-a-release.md DESTINATION docs COMPONENT runtime)
install(FILES $<TARGET_FILE:tovel_mira>.debug ${PROJECT_SOURCE_DIR}/packaging/symbols/README.md
        DESTINATION . COMPONENT symbols)

# The build record of the one component scripts/pack-zips.sh packs, which
# it names in the environment (it is written at packing time, from the
# machine's packages): BUILDINFO at the top of the zip.
foreach(component runtime sdk symbols)
  install(CODE [[
    if(DEFINED ENV{TOVEL_MIRA_BUILD_RECORD})
      file(INSTALL "$ENV{TOVEL_MIRA_BUILD_RECORD}" DESTINATION "${CMAKE_INSTALL_PREFIX}" RENAME BUILDINFO)
    endif()]] COMPONENT ${component})
endforeach()

# One zip per component, each under a top directory of its own name.
# CPack would put all three under one shared name, so scripts/pack-zips.sh
# runs it once per component, choosing the component and that name; alone,
# `cpack --preset windows` makes the runtime zip.
set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENTS_ALL runtime)
set(CPACK_ARCHIVE_RUNTIME_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${TOVEL_MIRA_WINDOWS_PACKAGE})
set(CPACK_ARCHIVE_SDK_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-sdk)
set(CPACK_ARCHIVE_SYMBOLS_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${TOVEL_MIRA_WINDOWS_PACKAGE}-symbols)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_ARCHIVE_RUNTIME_FILE_NAME})
# The signed exe, when scripts/package.sh signs, goes in here.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack_shipped_exe.cmake)
include(CPack)
