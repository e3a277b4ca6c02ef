#pragma once
// Records of the hosted service library, which logs through the table that
// the launcher exports: a level as its number, target and message as
// pointer and length, straight from a foreign library that may pass
// anything. Each call gets a defined answer and nothing it passes breaks
// the output: a record takes the path of the launcher's own records from
// the emission limit on, so that one filter, one format and one stream lock
// serve both.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "logging/level.h"

namespace tovel_mira::logging {

// The level a record of the host API gives by number, 1 error to 5 trace;
// nullopt for any other number.
std::optional<Level> host_level(std::int32_t number);

// Whether a record of that level and target would pass the emission limit
// and the module rules. False for a level outside 1-5 and for a null target
// with a non-zero length. A null or empty target is the empty target; an
// ill-formed sequence in it is U+FFFD, as in the line.
bool host_record_enabled(std::int32_t level, const char* target, std::size_t target_size);

// Logs one record of the service library as host_record_enabled would judge
// it, and with the message pattern on its message. Its line goes to the
// debugger output only when standard error leads nowhere. Dropped for a level
// outside 1-5 and for a null text with a non-zero length. The line shows
// the target between the brackets, "<unnamed>" for a null or empty one;
// every ill-formed sequence of target or message becomes U+FFFD.
void log_host_record(std::int32_t level, const char* target, std::size_t target_size,
                     const char* message, std::size_t message_size);

}  // namespace tovel_mira::logging
