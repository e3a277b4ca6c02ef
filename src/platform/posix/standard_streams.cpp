#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/posix.h"

namespace tovel_mira::platform {

Result<void, OsError> write_all(StdStream stream, std::string_view utf8) {
    const int fd = descriptor(stream);
    while (!utf8.empty()) {
        const ssize_t written = ::write(fd, utf8.data(), utf8.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            // A stream the process was not given (closed descriptor) swallows
            // the text, as a missing standard handle does on Windows.
            if (errno == EBADF) return {};
            return fail(OsError{errno});
        }
        utf8.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

bool is_console(StdStream stream) { return ::isatty(descriptor(stream)) == 1; }

}  // namespace tovel_mira::platform
