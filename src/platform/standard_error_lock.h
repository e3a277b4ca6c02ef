#pragma once
// The lock that keeps one write of standard error whole against the writes
// of other threads: the log sink holds it around each line, and the crash
// report, written while other threads may still log, waits for it a bounded
// time before its own write. Re-entrant: a thread that holds it (a crash in
// the middle of a log record) takes it again at once.

#include <cstdint>
#include <mutex>

namespace tovel_mira::platform {

// The process's one lock; never destroyed, as threads may write while the
// process ends.
std::recursive_mutex& standard_error_lock();

// Takes the lock when it comes free within about `milliseconds`, polling:
// a crashed thread must not wait for ever on a writer that is itself stuck
// (a pipe nobody reads). False, without the lock, when it did not.
[[nodiscard]] bool lock_standard_error_within(std::uint32_t milliseconds);

}  // namespace tovel_mira::platform
