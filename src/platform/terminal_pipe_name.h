#pragma once
// The pipe that a POSIX layer's terminal emulator hands its programs on
// Windows stands for a terminal, and only its name tells it from any other
// pipe. The rule is portable, so that it is tested natively too.

#include <string_view>

namespace tovel_mira::platform {

// The pipe names of those emulators carry "-pty" and their layer's prefix,
// "msys-" or "cygwin-". Unpaired surrogates in the name are replaced first.
bool is_terminal_pipe_name(std::u16string_view name);

}  // namespace tovel_mira::platform
