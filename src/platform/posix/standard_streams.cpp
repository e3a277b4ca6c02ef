#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/standard_streams.h"

namespace tovel_mira::platform {

Result<void, OsError> write_all_through(WriteCall write, int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            // A stream the process was not given (closed descriptor) swallows
            // the text, as a missing standard handle does on Windows.
            if (errno == EBADF) return {};
            return fail(OsError{errno});
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<void, OsError> write_all(StdStream stream, std::string_view utf8) {
    return write_all_through(::write, descriptor(stream), utf8);
}

bool is_console(StdStream stream) { return ::isatty(descriptor(stream)) == 1; }

bool has_stream(StdStream stream) { return ::fcntl(descriptor(stream), F_GETFD) != -1; }

}  // namespace tovel_mira::platform
