#pragma once
// What the POSIX half of the platform layer needs in more than one place.
// Private to platform/posix.

#include <unistd.h>

#include "platform/platform.h"

namespace tovel_mira::platform {

// -1 for a value outside the enumeration: every call on it fails with EBADF.
inline int descriptor(StdStream stream) {
    switch (stream) {
        case StdStream::Input: return STDIN_FILENO;
        case StdStream::Output: return STDOUT_FILENO;
        case StdStream::Error: return STDERR_FILENO;
    }
    return -1;
}

}  // namespace tovel_mira::platform
