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
        fatal_error("could not set " + std::string(env_names::backtrace) + " (OS error " +
                    std::to_string(set.error().code) + ")");
    }
}

bool backtrace_switch_is_on() {
    const auto value = platform::get_env(env_names::backtrace);
    return value && value->valid && value->text == "1";
}

std::string fatal_error_report(std::string_view message, std::optional<std::string_view> stack) {
    std::string report = "tovel_mira: fatal error: ";
    report += message;
    report += '\n';
    if (!stack) {
        report += "note: run with ";
        report += env_names::backtrace;
        report += "=1 for a stack trace\n";
    } else if (stack->empty()) {
        // The switch is set already; advice to set it would send the user
        // round in a circle.
        report += "note: the stack trace could not be taken\n";
    } else {
        report += "stack backtrace:\n";
        report += *stack;
    }
    return report;
}

void fatal_error(std::string_view message) {
    std::optional<std::string> stack;
    if (backtrace_switch_is_on()) stack = platform::stack_trace();
    // Nothing is left to do if even this write fails.
    (void)platform::write_all(platform::StdStream::Error, fatal_error_report(message, stack));
    platform::exit_process(fatal_exit_status);
}

void install_fatal_error_handler() {
    std::set_terminate([] {
        fatal_error("terminate called (an exception or an internal error was not handled)");
    });
}

}  // namespace tovel_mira
