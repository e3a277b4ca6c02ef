# find_package(tovel_mira) for service library authors: the imported
# interface target tovel_mira::service carries the contract's header.

# The launcher comes as a 32-bit x86 exe, an x86-64 exe and an ARM64 exe,
# each loading only a library of its own architecture. The processor and
# pointer size of the build say which one the library is for; a build for
# any other processor (32-bit ARM, ARM64EC) is turned away, which spares an
# author a library that fails only when the launcher loads it.
if(WIN32)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^([Aa][Rr][Mm]64|[Aa][Aa][Rr][Cc][Hh]64)$"
     AND CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(_tovel_mira_library "an ARM64")
    set(_tovel_mira_zip winarm64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^([Aa][Rr][Mm]|[Aa][Aa][Rr][Cc][Hh])"
         OR NOT CMAKE_SIZEOF_VOID_P MATCHES "^[48]$")
    set(tovel_mira_FOUND FALSE)
    string(CONCAT tovel_mira_NOT_FOUND_MESSAGE
      "tovel_mira loads only 32-bit x86, x86-64 and ARM64 service libraries, but this build is for "
      "${CMAKE_SYSTEM_PROCESSOR} with ${CMAKE_SIZEOF_VOID_P}-byte pointers: use an i686, "
      "x86_64 or aarch64 toolchain (an ARM64EC or x86-64 DLL needs the x86-64 launcher).")
    return()
  elseif(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(_tovel_mira_library "a 32-bit x86")
    set(_tovel_mira_zip win32)
  else()
    set(_tovel_mira_library "an x86-64")
    set(_tovel_mira_zip win64)
  endif()
  if(NOT tovel_mira_FIND_QUIETLY)
    message(STATUS "tovel_mira: building ${_tovel_mira_library} service library, for the "
                   "tovel_mira.exe of tovel_mira-${tovel_mira_VERSION}-${_tovel_mira_zip}.zip")
  endif()
  unset(_tovel_mira_library)
  unset(_tovel_mira_zip)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/tovel_mira-targets.cmake)
