#pragma once
// Record emission: the emission limit, the process-wide maximum level that a
// record may have, and the one installed sink. A call site checks the level
// first and builds nothing when it is above the limit; until a sink is
// installed the limit is off and every record is dropped. (The log filter's
// own max_level is where the logging start takes the limit from.)

#include <atomic>
#include <cstdint>
#include <string_view>

#include "logging/level.h"
#include "logging/record.h"

namespace tovel_mira::logging {

class LogSink {
public:
    // Filters and writes one record; never fails towards the caller.
    virtual void log_record(const LogRecord& record) = 0;

    // Whether the module rules let a record of `level` and `target` through;
    // the message pattern, which needs the message, is not asked.
    virtual bool admits(Level level, std::string_view target) const = 0;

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

// What a call site without a message asks: the emission limit first, then
// the installed sink's module rules. False until a sink is installed.
inline bool record_enabled(Level level, std::string_view target) {
    if (!level_enabled(level)) return false;
    const LogSink* sink = detail::installed_sink.load(std::memory_order_acquire);
    return sink != nullptr && sink->admits(level, target);
}

}  // namespace tovel_mira::logging
