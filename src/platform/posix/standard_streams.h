#pragma once
// The POSIX standard streams, beyond platform.h: each stream's descriptor,
// and the write loop with its system call as a parameter, so that a test can
// interrupt writes and cut them short. Private to platform/posix and its
// tests.

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string_view>

#include "common/result.h"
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

// write(2), or a stand-in through which a test interrupts writes and cuts
// them short, which a real stream does only when it pleases.
using WriteCall = ssize_t (*)(int descriptor, const void* bytes, std::size_t count);

// write_all's loop: calls `write` until every byte is taken, again after an
// interruption and after a short write. A closed descriptor takes the rest.
Result<void, OsError> write_all_through(WriteCall write, int descriptor, std::string_view bytes);

}  // namespace tovel_mira::platform
