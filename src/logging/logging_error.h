#pragma once
// The logging's reports about its own failures, written where the lines go:
//   [tovel_mira::logging][ERRCODE::Write] writing failed, caused by Os { ... }
//       See docs/logging.md#write

#include <string_view>

#include "logging/output_stream.h"

namespace tovel_mira::logging {

enum class LoggingErrorCode { Write, Format };

inline constexpr std::string_view logging_facility_name = "tovel_mira::logging";

// The document that explains each code under an anchor of its own.
inline constexpr std::string_view logging_error_documentation = "docs/logging.md";

// `cause` is the failure in its structural notation. A report that cannot be
// written is dropped: there is nowhere left to tell.
void report_logging_error(OutputStream& channel, LoggingErrorCode code, std::string_view message,
                          std::string_view cause);

}  // namespace tovel_mira::logging
