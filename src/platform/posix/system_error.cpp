/*
 * Turns errno values into readable text and into fixed kind names. system_error_text asks
 * strerror_r and lets the message_of overloads absorb its two possible return types, while
 * error_kind_name is a plain switch over the code.
 */
#include <cerrno>
#include <cstring>

#include "common/white_space.h"
#include "platform/platform.h"

namespace tovel_mira::platform {

namespace {

// strerror_r comes in two shapes: the XSI one fills the buffer and returns
// a status, the GNU one returns the text (which may not be in the buffer).
[[maybe_unused]] const char* message_of(int status, const char* buffer) {
    return status == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* message_of(const char* text, const char*) { return text; }

}  // namespace

std::string system_error_text(std::int32_t code) {
    char buffer[256] = "";
    // The return type of strerror_r selects the message_of overload at compile time, so no
    // preprocessor test is needed; the overload not chosen stays unused, hence maybe_unused.
    const char* text = message_of(strerror_r(code, buffer, sizeof buffer), buffer);
    // A nonzero XSI status arrives here as null, so the number still reaches the reader: a failed
    // lookup of 9999 gives "OS Error 9999".
    if (text == nullptr) return "OS Error " + std::to_string(code);
    return std::string(trim_white_space_end(text));
}

std::string_view error_kind_name(std::int32_t code) {
    switch (code) {
        case ENOENT: return "NotFound";
        case EACCES:
        case EPERM: return "PermissionDenied";
        case ENOMEM: return "OutOfMemory";
        case EPIPE: return "BrokenPipe";
        case EEXIST: return "AlreadyExists";
        case EINVAL: return "InvalidInput";
        case ENOSPC: return "StorageFull";
        case ETIMEDOUT: return "TimedOut";
        case EINTR: return "Interrupted";
        // EWOULDBLOCK has the same value on Linux, so a case of its own would not compile there.
        case EAGAIN: return "WouldBlock";
        case ENOSYS: return "Unsupported";
        case ENOTEMPTY: return "DirectoryNotEmpty";
        case ENOTDIR: return "NotADirectory";
        case EISDIR: return "IsADirectory";
        case ENAMETOOLONG: return "InvalidFilename";
        case EROFS: return "ReadOnlyFilesystem";
        case EXDEV: return "CrossesDevices";
        case EBUSY: return "ResourceBusy";
        case ECONNREFUSED: return "ConnectionRefused";
        case ECONNRESET: return "ConnectionReset";
        case ECONNABORTED: return "ConnectionAborted";
        case ENOTCONN: return "NotConnected";
        case EADDRINUSE: return "AddrInUse";
        case EADDRNOTAVAIL: return "AddrNotAvailable";
        default: return "Uncategorized";
    }
}

}  // namespace tovel_mira::platform
