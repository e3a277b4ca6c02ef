#pragma once
// Fatal errors, and the backtrace switch: the environment variable that asks
// their reports for a stack trace, which the launcher sets first of all.

#include <optional>
#include <string_view>

#include "common/utf.h"

namespace tovel_mira {

// Whether the backtrace switch must be set to "1", given its current value:
// yes when absent or not valid Unicode; any valid value, "0" and the empty
// text included, is the caller's choice and stays.
bool backtrace_switch_needs_setting(const std::optional<utf::ForeignText>& current);

// Sets the switch when needed. Failing to update the environment is fatal:
// the service library relies on finding the switch set.
void ensure_backtrace_switch();

// Whether the switch asks for stack traces: exactly "1".
bool backtrace_switch_is_on();

// The exit status of a fatal error: distinct from 0 (help) and 2 (usage).
inline constexpr int fatal_exit_status = 70;

// Writes the report, with a stack trace when the backtrace switch is "1",
// and ends the process with fatal_exit_status.
[[noreturn]] void fatal_error(std::string_view message);

// Routes std::terminate (an exception nobody caught, and the like) into
// fatal_error.
void install_fatal_error_handler();

}  // namespace tovel_mira
