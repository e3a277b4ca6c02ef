#pragma once
// Whether standard error is a terminal, which makes log lines coloured.

#include <string_view>

namespace tovel_mira::logging {

// A console on standard error is a terminal. Failing that, a console on
// standard input or output means standard error was redirected away from a
// terminal. Failing that too, standard error may be the pipe that a POSIX
// layer's terminal emulator hands its programs, known by its name; the name
// is asked for only when standard error is a pipe.
bool standard_error_is_terminal();

// The pipe names of those emulators carry "-pty" and their layer's prefix,
// "msys-" or "cygwin-". Unpaired surrogates in the name are replaced first.
bool is_terminal_pipe_name(std::u16string_view name);

}  // namespace tovel_mira::logging
