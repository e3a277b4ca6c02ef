# 32-bit x86 Windows (the windows preset).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TOVEL_MIRA_MINGW_TARGET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
