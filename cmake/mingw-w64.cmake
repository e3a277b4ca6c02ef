# What the two Windows toolchain files share: the mingw-w64 cross tools of
# one target, named by TOVEL_MIRA_MINGW_TARGET (i686-w64-mingw32 or
# x86_64-w64-mingw32), which the including file sets with
# CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Windows)

# The -posix variants give std::mutex, std::shared_mutex and std::call_once
# real thread safety; the plain variants fall back to single-threaded stubs.
set(CMAKE_C_COMPILER ${TOVEL_MIRA_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOVEL_MIRA_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${TOVEL_MIRA_MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TOVEL_MIRA_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Everything the program needs besides system DLLs is linked in, so that
# the exe runs on a machine without a MinGW runtime.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
