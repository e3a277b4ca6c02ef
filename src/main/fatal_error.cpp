#include "main/fatal_error.h"

#include <exception>

#include "common/env_names.h"
#include "platform/platform.h"

namespace tovel_mira {

std::string fatal_error_report(std::string_view message, std::string_view stack) {
    std::string report = "tovel_mira: fatal error: ";
    report += message;
    report += '\n';
    if (stack.empty()) {
        report += "note: run with ";
        report += env_names::backtrace;
        report += "=1 for a stack trace\n";
    } else {
        report += "stack backtrace:\n";
        report += stack;
    }
    return report;
}

void fatal_error(std::string_view message) {
    const auto backtrace = platform::get_env(env_names::backtrace);
    const bool with_stack = backtrace && backtrace->valid && backtrace->text == "1";
    const std::string stack = with_stack ? platform::stack_trace() : std::string();
    // Nothing is left to do if even this write fails.
    (void)platform::write_all(platform::StdStream::error, fatal_error_report(message, stack));
    platform::exit_process(fatal_exit_status);
}

void install_fatal_error_handler() {
    std::set_terminate([] { fatal_error("terminate called (an exception or an internal error was not handled)"); });
}

}  // namespace tovel_mira
