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
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(TOVEL_MIRA_WINDOWS_ARCHITECTURE x86)
  set(TOVEL_MIRA_WINDOWS_PACKAGE win32)
  set(TOVEL_MIRA_PE_FORMAT pei-i386)
  set(TOVEL_MIRA_FOREIGN_TARGET x86_64-w64-mingw32)
else()
  set(TOVEL_MIRA_WINDOWS_ARCHITECTURE amd64)
  set(TOVEL_MIRA_WINDOWS_PACKAGE win64)
  set(TOVEL_MIRA_PE_FORMAT pei-x86-64)
  set(TOVEL_MIRA_FOREIGN_TARGET i686-w64-mingw32)
endif()
