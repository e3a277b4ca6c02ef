# ARM64 Windows (the windows-arm64 preset). Debian has no mingw-w64 GCC for
# this target: the compiler is Debian's clang with the sysroot, compiler-rt
# and LLVM C++ runtime that scripts/aarch64-toolchain.sh builds from Debian's
# packages (scripts/setup.sh runs it), and the binary tools are LLVM's, since
# the binutils read no ARM64 image.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM64)
set(TOVEL_MIRA_MINGW_TARGET aarch64-w64-mingw32)

if(DEFINED ENV{TOVEL_MIRA_CACHE})
  set(toolchain_default $ENV{TOVEL_MIRA_CACHE}/${TOVEL_MIRA_MINGW_TARGET})
else()
  set(toolchain_default /var/cache/tovel_mira/${TOVEL_MIRA_MINGW_TARGET})
endif()
set(TOVEL_MIRA_TOOLCHAIN_DIR ${toolchain_default} CACHE PATH
    "The aarch64-w64-mingw32 toolchain (bash scripts/aarch64-toolchain.sh --path)")
if(NOT EXISTS ${TOVEL_MIRA_TOOLCHAIN_DIR}/VERSIONS)
  message(FATAL_ERROR "No aarch64-w64-mingw32 toolchain in ${TOVEL_MIRA_TOOLCHAIN_DIR}: "
                      "bash scripts/aarch64-toolchain.sh builds it")
endif()
set(tools ${TOVEL_MIRA_TOOLCHAIN_DIR}/bin/${TOVEL_MIRA_MINGW_TARGET})
set(CMAKE_C_COMPILER ${tools}-clang)
set(CMAKE_CXX_COMPILER ${tools}-clang++)
set(CMAKE_RC_COMPILER ${tools}-windres)
# Named here, or CMake would take whatever other LLVM's tools it finds first.
foreach(tool AR RANLIB NM OBJCOPY OBJDUMP STRIP ADDR2LINE DLLTOOL)
  string(TOLOWER ${tool} name)
  set(CMAKE_${tool} ${tools}-${name} CACHE FILEPATH "")
endforeach()
set(CMAKE_READOBJ ${tools}-readobj CACHE FILEPATH "llvm-readobj, for the image's headers")

set(CMAKE_FIND_ROOT_PATH ${TOVEL_MIRA_TOOLCHAIN_DIR}/${TOVEL_MIRA_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The sysroot's headers are named by a fixed path in the debug information
# and in __FILE__, wherever the toolchain lies.
set(CMAKE_C_FLAGS_INIT "-ffile-prefix-map=${TOVEL_MIRA_TOOLCHAIN_DIR}=/${TOVEL_MIRA_MINGW_TARGET}")
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT}")
# The C++ runtime exists only as static libraries; -static keeps the
# mingw-w64 runtime's own DLL imports out too.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-arm64-run)
