/*
 * Ends the process and suspends the calling thread, each through one Win32 call.
 */
#include <windows.h>

#include "platform/platform.h"

namespace tovel_mira::platform {

void exit_process(int status) { ExitProcess(static_cast<UINT>(status)); }

void sleep_milliseconds(std::uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace tovel_mira::platform
