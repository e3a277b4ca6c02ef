#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/posix/posix.h"

namespace tovel_mira::platform {

// A terminal interprets SGR sequences without being asked; there is only
// something to report when there is no terminal.
Result<void, OsError> enable_console_escapes() {
    if (::isatty(STDERR_FILENO) == 1) return {};
    return fail(OsError{ENOTTY});
}

bool is_pipe(StdStream stream) {
    struct stat status {};
    return ::fstat(descriptor(stream), &status) == 0 && S_ISFIFO(status.st_mode);
}

// Here a terminal is told by isatty alone; no name says more.
std::optional<std::u16string> stream_file_name(StdStream) { return std::nullopt; }

}  // namespace tovel_mira::platform
