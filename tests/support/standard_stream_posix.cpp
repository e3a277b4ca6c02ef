/*
 * Swaps a standard descriptor for another file through dup and dup2, and gives the error capture
 * its pipe. A redirect holds a duplicate of the old descriptor until its destructor copies it
 * back. The capture's drain thread blocks in read_some, whose 0 tells it to stop.
 */
#include <unistd.h>

#include <cerrno>

#include "support/standard_stream.h"

namespace tovel_mira::test {

namespace {

int descriptor(StandardStream stream) {
    switch (stream) {
        case StandardStream::Input: return STDIN_FILENO;
        case StandardStream::Output: return STDOUT_FILENO;
        case StandardStream::Error: return STDERR_FILENO;
    }
    return -1;
}

}  // namespace

// The duplicate is taken in the initializer because dup2 closes whatever the stream's number held;
// a negative saved_ records that nothing was open there.
StandardStreamRedirect::StandardStreamRedirect(StandardStream stream, NativeFile file)
    : stream_(stream), saved_(::dup(descriptor(stream))) {
    ::dup2(file, descriptor(stream));
}

StandardStreamRedirect::~StandardStreamRedirect() {
    // A stream the process did not have is closed again.
    if (saved_ < 0) {
        ::close(descriptor(stream_));
        return;
    }
    ::dup2(saved_, descriptor(stream_));
    ::close(saved_);
}

bool StandardErrorCapture::open_pipe(NativeFile& reader, NativeFile& writer) {
    int ends[2];
    if (::pipe(ends) != 0) return false;
    reader = ends[0];
    writer = ends[1];
    return true;
}

std::size_t StandardErrorCapture::read_some(NativeFile file, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(file, buffer, size);
        // A signal can interrupt the call before any byte moves; without the retry that would pass
        // for the end of the pipe.
        if (got < 0 && errno == EINTR) continue;
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
}

void StandardErrorCapture::write_all(NativeFile file, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(file, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        // After 3 of 10 bytes are accepted, the next round offers the remaining 7.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void StandardErrorCapture::close_file(NativeFile file) { ::close(file); }

}  // namespace tovel_mira::test
