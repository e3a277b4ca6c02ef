#pragma once
// The environment variables this program reads or writes, one name each.

namespace tovel_mira::env_names {

// Set to "1" at start unless it already holds a valid value; a fatal-error
// report carries a stack trace when it is "1".
inline constexpr const char* backtrace = "TOVEL_MIRA_BACKTRACE";

// The log filter.
inline constexpr const char* log_filter = "TOVEL_MIRA_LOG";

// The styles of the five levels on a terminal.
inline constexpr const char* log_palette = "TOVEL_MIRA_LOG_PALETTE";

}  // namespace tovel_mira::env_names
