#pragma once
// Record emission: the emission limit, the process-wide maximum level that a
// record may have, and the one installed sink. A call site checks the level
// first and builds nothing when it is above the limit; until a sink is
// installed the limit is off and every record is dropped. (The log filter's
// own max_level is where the logging start takes the limit from.)

#include <atomic>
#include <cstdint>

#include "logging/level.h"
#include "logging/record.h"

namespace tovel_mira::logging {

class LogSink {
public:
    // Filters and writes one record; never fails towards the caller.
    virtual void log_record(const LogRecord& record) = 0;

protected:
    ~LogSink() = default;
};

namespace detail {
extern std::atomic<std::uint8_t> emission_limit;
extern std::atomic<LogSink*> installed_sink;
}  // namespace detail

// The gate every call site passes first: one relaxed load.
inline bool level_enabled(Level level) {
    return static_cast<std::uint8_t>(level) <=
           detail::emission_limit.load(std::memory_order_relaxed);
}

void set_emission_limit(LevelLimit limit);

// Installs the process's one sink. False when a sink is installed already
// (or another thread is installing one); the installed sink stays.
// The sink is never removed.
[[nodiscard]] bool install_sink(LogSink& sink);

// Hands the record to the installed sink, if any. Callers check
// level_enabled() before building the record.
inline void emit(const LogRecord& record) {
    if (LogSink* sink = detail::installed_sink.load(std::memory_order_acquire)) {
        sink->log_record(record);
    }
}

}  // namespace tovel_mira::logging
