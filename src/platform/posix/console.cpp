#include <cerrno>

#include "platform/platform.h"

namespace tovel_mira::platform {

// A terminal interprets SGR sequences without being asked; there is only
// something to report when there is no terminal.
Result<void, OsError> enable_console_escapes() {
    if (is_console(StdStream::Error)) return {};
    return fail(OsError{ENOTTY});
}

// A terminal is told by isatty alone; no pipe stands for one here.
bool is_terminal(StdStream stream) { return is_console(stream); }

}  // namespace tovel_mira::platform
