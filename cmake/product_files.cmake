# The product's file names, and the staging of binaries under them for the
# tests and benchmarks: the launcher loads its service library by that one
# name, from its own directory first.
#
#   TOVEL_MIRA_LAUNCHER_FILE   tovel_mira.exe (tovel_mira natively)
#   TOVEL_MIRA_LIBRARY_FILE    tovel_mira.dll (libtovel_mira.so natively)
#
# examples/sample_service names its library itself: it also builds on its
# own from the SDK zip, where this file is not.

set(TOVEL_MIRA_LAUNCHER_FILE tovel_mira${CMAKE_EXECUTABLE_SUFFIX})
if(WIN32)
  # mingw-w64 would name a module libtovel_mira.dll.
  set(TOVEL_MIRA_LIBRARY_FILE tovel_mira${CMAKE_SHARED_MODULE_SUFFIX})
else()
  set(TOVEL_MIRA_LIBRARY_FILE ${CMAKE_SHARED_MODULE_PREFIX}tovel_mira${CMAKE_SHARED_MODULE_SUFFIX})
endif()

# Builds the module library `target` as TOVEL_MIRA_LIBRARY_FILE in
# `directory`: a directory of its own, as every such library has the same
# name.
function(tovel_mira_service_library_file target directory)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME tovel_mira
    LIBRARY_OUTPUT_DIRECTORY ${directory})
  if(WIN32)
    set_target_properties(${target} PROPERTIES PREFIX "")
  endif()
endfunction()

# Copies `file` (a path, or $<TARGET_FILE:...>) to `destination` whenever
# `depends` (its target, or the file itself) changes, and appends
# `destination` to the list variable `list`, for a custom target to depend on.
function(tovel_mira_stage list file destination depends)
  get_filename_component(directory ${destination} DIRECTORY)
  file(RELATIVE_PATH shown ${CMAKE_BINARY_DIR} ${destination})
  # `copy` rather than `copy_if_different`: the copy must be newer than its
  # source, or the build would redo it every time.
  add_custom_command(
    OUTPUT ${destination}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${directory}
    COMMAND ${CMAKE_COMMAND} -E copy ${file} ${destination}
    DEPENDS ${depends}
    COMMENT "Staging ${shown}")
  set(${list} ${${list}} ${destination} PARENT_SCOPE)
endfunction()
