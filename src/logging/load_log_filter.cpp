#include "common/env_names.h"
#include "logging/log_filter.h"
#include "platform/platform.h"

namespace tovel_mira::logging {

// The variable is taken whole or not at all: one bad part discards its good
// parts too, so a typo never leaves a half-applied filter.
Result<LogFilterSpec, LogFilterError> load_log_spec(std::string_view default_text) {
    if (const auto value = platform::get_env(env_names::log_filter); value && value->valid) {
        auto parsed = parse_log_filter(value->text);
        if (parsed) return parsed;
    }
    return parse_log_filter(default_text);
}

}  // namespace tovel_mira::logging
