#pragma once
// Console services that only the logging start needs: switching the
// console's escape-sequence processing on, and the name behind a standard
// stream that is no console (the pipe of a POSIX layer's terminal emulator
// tells itself by its name).

#include <optional>
#include <string>

#include "common/result.h"
#include "platform/platform.h"

namespace tovel_mira::platform {

// Lets the console the process is attached to interpret SGR sequences,
// whether or not standard error is redirected. The mode belongs to the
// console and is left switched on. Fails with the code of the step that
// failed; a process without a console fails.
Result<void, OsError> enable_console_escapes();

// Whether the stream is a pipe (or, on Windows, a socket, which the system
// does not tell apart from one).
bool is_pipe(StdStream stream);

// The file name of the object behind the stream, as the system reports it in
// UTF-16 (unpaired surrogates possible); nullopt when it reports none. A disk
// file reports its path.
std::optional<std::u16string> stream_file_name(StdStream stream);

}  // namespace tovel_mira::platform
