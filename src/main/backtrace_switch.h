#pragma once

#include <optional>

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

}  // namespace tovel_mira
