/*
 * Ends the process with a report on standard error, with or without a stack trace as an
 * environment variable says. Nothing caches that variable: it is read afresh for each report, so a
 * change made after startup still counts.
 */
#include "main/fatal_error.h"

#include <exception>
#include <string>

#include "common/env_names.h"
#include "platform/platform.h"

namespace tovel_mira {

bool backtrace_switch_needs_setting(const std::optional<utf::ForeignText>& current) {
    return !current || !current->valid;
}

void ensure_backtrace_switch() {
    if (!backtrace_switch_needs_setting(platform::get_env(env_names::backtrace))) return;
    if (auto set = platform::set_env(env_names::backtrace, "1"); !set) {
        // This call does not return, so a caller that gets control back can rely on a valid value
        // being set.
        fatal_error("could not set " + std::string(env_names::backtrace) + " (OS error " +
                    std::to_string(set.error().code) + ")");
    }
}

bool backtrace_switch_is_on() {
    const auto value = platform::get_env(env_names::backtrace);
    return value && value->valid && value->text == "1";
}

void fatal_error(std::string_view message) {
    // Nothing is left to do if even this write fails.
    (void)platform::write_all(platform::StdStream::Error,
                              platform::fatal_report(message, backtrace_switch_is_on()));
    platform::exit_process(fatal_exit_status);
}

void install_fatal_error_handler() {
    // A terminate handler must not return, which fatal_error satisfies by ending the process.
    std::set_terminate([] {
        fatal_error("terminate called (an exception or an internal error was not handled)");
    });
}

}  // namespace tovel_mira
