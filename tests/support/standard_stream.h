#pragma once
// The process's own standard streams, taken over by a test: pointed at a file
// of the test's choosing, or standard error captured. Both put back what the
// process had when they end. The streams are the system's (descriptors 0-2,
// or the standard handles under Windows), which is where the launcher's
// platform layer writes; the C runtime's FILE streams are left alone.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace tovel_mira::test {

// An open file as the system knows it.
#ifdef _WIN32
using NativeFile = void*;  // a HANDLE; nullptr is no file at all
#else
using NativeFile = int;  // a descriptor
#endif

enum class StandardStream { Input, Output, Error };

// Points `stream` at `file` for the life of the object. The file stays the
// caller's to close.
class StandardStreamRedirect {
public:
    StandardStreamRedirect(StandardStream stream, NativeFile file);
    ~StandardStreamRedirect();
    StandardStreamRedirect(const StandardStreamRedirect&) = delete;
    StandardStreamRedirect& operator=(const StandardStreamRedirect&) = delete;

private:
    StandardStream stream_;
    NativeFile saved_;
};

// Everything the process writes on its standard error while the object
// lives. Standard error is a plain pipe meanwhile (neither a console nor a
// terminal's pipe, so logging writes plain lines), which a thread of its own
// drains: writers never wait for the test, and a write longer than the pipe
// takes at once arrives as the system splits it.
class StandardErrorCapture {
public:
    StandardErrorCapture();
    ~StandardErrorCapture();
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    // False when the pipe could not be made; nothing is captured then.
    bool ready() const { return ready_; }

    // What was written since the last take(), once all of it has arrived.
    // For a test whose writers are at rest: what another thread writes
    // meanwhile may land on either side of the cut.
    std::string take();

    // Puts the old standard error back and returns what was written since
    // the last take().
    std::string finish();

private:
    void drain();

    // The platform's half: a pipe, its reads and writes.
    static bool open_pipe(NativeFile& reader, NativeFile& writer);
    // Bytes read into `buffer`; 0 at the end of the pipe or on an error.
    static std::size_t read_some(NativeFile file, char* buffer, std::size_t size);
    static void write_all(NativeFile file, std::string_view bytes);
    static void close_file(NativeFile file);

    NativeFile reader_{};
    NativeFile writer_{};
    std::optional<StandardStreamRedirect> redirect_;
    std::thread drain_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::string text_;  // drained, not yet taken
    bool ended_ = false;
    bool ready_ = false;
};

}  // namespace tovel_mira::test
