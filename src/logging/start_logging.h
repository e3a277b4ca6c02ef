#pragma once
// Starting the standard-error log sink: the console's escape processing, the
// choice between plain and coloured lines, the palette from its environment
// variable, the emission limit, and the sink itself, installed once for the
// rest of the process.

#include <string_view>

#include "common/result.h"
#include "logging/log_filter.h"

namespace tovel_mira::logging {

enum class LoggingStartError { PaletteInvalid, AlreadyStarted };

std::string_view display_text(LoggingStartError error);

// Proof of a successful start. Releasing it does nothing: the sink writes
// every line whole when it is logged, so there is nothing to flush, and it
// stays installed for the life of the process.
class LoggingHandle {
public:
    LoggingHandle() = default;
    LoggingHandle(LoggingHandle&&) noexcept = default;
    LoggingHandle& operator=(LoggingHandle&&) = delete;
    ~LoggingHandle() = default;
};

// PaletteInvalid: the palette variable is set (empty counts) and does not
// parse; nothing is installed and the process logs nothing.
// AlreadyStarted: a sink is installed already; it stays, unchanged.
Result<LoggingHandle, LoggingStartError> start_logging(LogFilterSpec filter);

}  // namespace tovel_mira::logging
