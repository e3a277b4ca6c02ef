# What differs between the two Windows builds, by the target's pointer size;
# the sources and everything else are the same.
#
#                                    4 (i686)             8 (x86-64)
#   TOVEL_MIRA_WINDOWS_ARCHITECTURE  x86                  amd64
#       the manifest's processorArchitecture
#   TOVEL_MIRA_WINDOWS_PACKAGE       win32                win64
#       the runtime zip's platform word
#   TOVEL_MIRA_PE_FORMAT             pei-i386             pei-x86-64
#       the exe's image format as the binutils name it
#   TOVEL_MIRA_FOREIGN_TARGET        x86_64-w64-mingw32   i686-w64-mingw32
#       the other architecture's mingw-w64 target, whose library the
#       launcher must refuse (the "foreign" test service)
#   TOVEL_MIRA_C_SYMBOL_PREFIX       _                    (none)
#       what the C compiler puts before a C function's name in the object
#   TOVEL_MIRA_WALK_BY_UNWIND_DATA   OFF                  ON
#       whether stack walks use the image's unwind data (.pdata/.xdata),
#       which the code must keep, or saved frame pointers
#   TOVEL_MIRA_WINDOWS_PRESET        windows              windows64
#       the CMake preset that builds this architecture
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(TOVEL_MIRA_WINDOWS_ARCHITECTURE x86)
  set(TOVEL_MIRA_WINDOWS_PACKAGE win32)
  set(TOVEL_MIRA_PE_FORMAT pei-i386)
  set(TOVEL_MIRA_FOREIGN_TARGET x86_64-w64-mingw32)
  set(TOVEL_MIRA_C_SYMBOL_PREFIX _)
  set(TOVEL_MIRA_WALK_BY_UNWIND_DATA OFF)
  set(TOVEL_MIRA_WINDOWS_PRESET windows)
else()
  set(TOVEL_MIRA_WINDOWS_ARCHITECTURE amd64)
  set(TOVEL_MIRA_WINDOWS_PACKAGE win64)
  set(TOVEL_MIRA_PE_FORMAT pei-x86-64)
  set(TOVEL_MIRA_FOREIGN_TARGET i686-w64-mingw32)
  set(TOVEL_MIRA_C_SYMBOL_PREFIX "")
  set(TOVEL_MIRA_WALK_BY_UNWIND_DATA ON)
  set(TOVEL_MIRA_WINDOWS_PRESET windows64)
endif()
