/*
 * Decides on, sets and tests the backtrace environment variable, asking platform::get_env at each
 * step instead of keeping a copy. A valid "0" is therefore left alone by ensure_backtrace_switch
 * and then reads as off in backtrace_switch_is_on.
 */
#include "main/backtrace_switch.h"

#include <string>

#include "common/env_names.h"
#include "main/fatal_error.h"
#include "platform/platform.h"

namespace tovel_mira {

bool backtrace_switch_needs_setting(const std::optional<utf::ForeignText>& current) {
    return !current || !current->valid;
}

void ensure_backtrace_switch() {
    if (!backtrace_switch_needs_setting(platform::get_env(env_names::backtrace))) return;
    if (auto set = platform::set_env(env_names::backtrace, "1"); !set) {
        fatal_error("could not set " + std::string(env_names::backtrace) + " (OS error " +
                    std::to_string(set.error().code) + ")");
    }
}

bool backtrace_switch_is_on() {
    const auto value = platform::get_env(env_names::backtrace);
    return value && value->valid && value->text == "1";
}

}  // namespace tovel_mira
