#include "main/launcher.h"

#include "cli/parse_launch_options.h"
#include "logging/log_filter.h"
#include "logging/start_logging.h"
#include "main/backtrace_switch.h"
#include "main/failure_record.h"
#include "main/fatal_error.h"
#include "platform/platform.h"
#include "service/call_start_service.h"

namespace tovel_mira {

namespace {

// Logging is a convenience for whoever watches standard error; the launcher
// runs without it when it cannot start, and says nothing about that.
void start_logging_quietly() {
    auto filter = logging::load_log_spec(logging::DEFAULT_LOG_SPEC);
    if (!filter) return;
    // Dropping the handle at once only flushes; the sink stays installed.
    (void)logging::start_logging(std::move(filter).value());
}

[[noreturn]] void idle_forever() {
    // The service works on threads of its own; our only duty left is to keep
    // the process alive.
    for (;;) platform::sleep_milliseconds(1000);
}

}  // namespace

void run_launcher(const std::vector<utf::ForeignText>& args) {
    install_fatal_error_handler();
    ensure_backtrace_switch();
    start_logging_quietly();
    cli::LaunchOptions options = cli::parse_launch_options(args);
    if (auto result = service::call_start_service(std::move(options)); !result) {
        emit_failure_record(result.error());
    }
    idle_forever();
}

}  // namespace tovel_mira
