# Run by CPack between staging a package's files and zipping them
# (CPACK_PRE_BUILD_SCRIPTS). scripts/pack-zips.sh --exe names, in
# TOVEL_MIRA_SHIPPED_EXE, the file the runtime zip carries as tovel_mira.exe
# instead of the build's: scripts/package.sh's signed copy of it. The build's
# own exe stays unsigned, as the tests and a rebuild compare it.
cmake_minimum_required(VERSION 3.25)
if(NOT TOVEL_MIRA_SHIPPED_EXE OR NOT "runtime" IN_LIST CPACK_COMPONENTS_ALL)
  return()
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/tovel_mira.exe")
list(LENGTH staged count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one staged tovel_mira.exe to replace, found ${count}: ${staged}")
endif()
file(COPY_FILE "${TOVEL_MIRA_SHIPPED_EXE}" "${staged}")
