# What differs between the Windows builds, by the target's processor (the
# toolchain file's CMAKE_SYSTEM_PROCESSOR); the sources and everything else
# are the same.
#
#                                    x86 (i686)          AMD64 (x86-64)      ARM64 (aarch64)
#   TOVEL_MIRA_WINDOWS_ARCHITECTURE  x86                 amd64               arm64
#       the manifest's processorArchitecture
#   TOVEL_MIRA_WINDOWS_PACKAGE       win32               win64               winarm64
#       the runtime zip's platform word
#   TOVEL_MIRA_PE_FORMAT             pei-i386            pei-x86-64          coff-arm64
#       the exe's image format as its objdump names it (the binutils for
#       the x86 builds, LLVM's for ARM64)
#   TOVEL_MIRA_FOREIGN_TARGET        x86_64-w64-mingw32  i686-w64-mingw32    x86_64-w64-mingw32
#       the mingw-w64 target of another architecture, whose library the
#       launcher must refuse (the "foreign" test service)
#   TOVEL_MIRA_C_SYMBOL_PREFIX       _                   (none)              (none)
#       what the C compiler puts before a C function's name in the object
#   TOVEL_MIRA_WALK_BY_UNWIND_DATA   OFF                 ON                  ON
#       whether stack walks use the image's unwind data (.pdata/.xdata),
#       which the code must keep, or saved frame pointers
#   TOVEL_MIRA_WINDOWS_PRESET        windows             windows64           windows-arm64
#       the CMake preset that builds this architecture
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86")
  set(TOVEL_MIRA_WINDOWS_ARCHITECTURE x86)
  set(TOVEL_MIRA_WINDOWS_PACKAGE win32)
  set(TOVEL_MIRA_PE_FORMAT pei-i386)
  set(TOVEL_MIRA_FOREIGN_TARGET x86_64-w64-mingw32)
  set(TOVEL_MIRA_C_SYMBOL_PREFIX _)
  set(TOVEL_MIRA_WALK_BY_UNWIND_DATA OFF)
  set(TOVEL_MIRA_WINDOWS_PRESET windows)
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "AMD64")
  set(TOVEL_MIRA_WINDOWS_ARCHITECTURE amd64)
  set(TOVEL_MIRA_WINDOWS_PACKAGE win64)
  set(TOVEL_MIRA_PE_FORMAT pei-x86-64)
  set(TOVEL_MIRA_FOREIGN_TARGET i686-w64-mingw32)
  set(TOVEL_MIRA_C_SYMBOL_PREFIX "")
  set(TOVEL_MIRA_WALK_BY_UNWIND_DATA ON)
  set(TOVEL_MIRA_WINDOWS_PRESET windows64)
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "ARM64")
  set(TOVEL_MIRA_WINDOWS_ARCHITECTURE arm64)
  set(TOVEL_MIRA_WINDOWS_PACKAGE winarm64)
  set(TOVEL_MIRA_PE_FORMAT coff-arm64)
  set(TOVEL_MIRA_FOREIGN_TARGET x86_64-w64-mingw32)
  set(TOVEL_MIRA_C_SYMBOL_PREFIX "")
  set(TOVEL_MIRA_WALK_BY_UNWIND_DATA ON)
  set(TOVEL_MIRA_WINDOWS_PRESET windows-arm64)
else()
  message(FATAL_ERROR "No Windows build for the processor ${CMAKE_SYSTEM_PROCESSOR}")
endif()
