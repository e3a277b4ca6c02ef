#pragma once
// Windows only.

#include <windows.h>

#include <string>

#include "common/result.h"

namespace tovel_mira::test {

// A named pipe whose name is that of a terminal emulator of a POSIX layer
// ("msys-…-pty…-to-master"), connected: its reading end in `server`,
// which a child never inherits; its writing end, inheritable, returned for
// a child's stream. The error describes what failed.
Result<HANDLE, std::string> terminal_pipe(HANDLE& server);

}  // namespace tovel_mira::test
