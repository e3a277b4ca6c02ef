# x86-64 Windows (the windows64 preset).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(TOVEL_MIRA_MINGW_TARGET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
