#pragma once
// Where log lines and the logging's own error reports go: standard error in
// the process, anything in tests. The stream's lock keeps one line (or one
// report) together against other threads; it is re-entrant because a line's
// write step reports its own failures, and a record logged while another is
// formatted is written, on the same thread, before it.

#include <mutex>
#include <string_view>

#include "common/result.h"
#include "platform/platform.h"

namespace tovel_mira::logging {

class OutputStream {
public:
    OutputStream() : lock_(&own_lock_) {}
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    // Writes every byte or fails; nothing is held back.
    virtual Result<void, platform::OsError> write_all(std::string_view bytes) = 0;

    std::recursive_mutex& lock() { return *lock_; }

    // Whether the bytes lead anywhere: false for a standard error that the
    // process was not given.
    virtual bool present() { return true; }

protected:
    // A stream whose writes other code of the process keeps whole too, with
    // the same lock.
    explicit OutputStream(std::recursive_mutex& shared_lock) : lock_(&shared_lock) {}
    ~OutputStream() = default;

private:
    std::recursive_mutex own_lock_;
    std::recursive_mutex* lock_;
};

// The process's standard error, written directly: a process without one
// drops the bytes, a console shows them as Unicode text. Its lock is the
// platform's standard error lock, which the crash report takes too.
OutputStream& standard_error_stream();

}  // namespace tovel_mira::logging
