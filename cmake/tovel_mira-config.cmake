# find_package(tovel_mira) for service library authors: the imported
# interface target tovel_mira::service carries the contract's header.

# The launcher is a 32-bit x86 program and can load nothing else. Saying so
# here spares an author a library that fails only when the launcher loads it.
if(WIN32 AND NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(tovel_mira_FOUND FALSE)
  string(CONCAT tovel_mira_NOT_FOUND_MESSAGE
    "tovel_mira loads only 32-bit x86 service libraries, but this build has "
    "${CMAKE_SIZEOF_VOID_P}-byte pointers: use an i686 toolchain.")
  return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/tovel_mira-targets.cmake)
