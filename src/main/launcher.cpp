#include "main/launcher.h"

#include "cli/parse_launch_options.h"
#include "logging/emit.h"
#include "logging/log_filter.h"
#include "logging/start_logging.h"
#include "main/fatal_error.h"
#include "platform/platform.h"
#include "service/call_start_service.h"

namespace tovel_mira {

namespace {

constexpr std::string_view launcher_module = "tovel_mira";

// Logging is a convenience for whoever watches standard error; the launcher
// runs without it when it cannot start, and says nothing about that.
void start_logging_quietly() {
    auto filter = logging::load_log_spec(logging::DEFAULT_LOG_SPEC);
    if (!filter) return;
    // The handle is dropped at once: it holds nothing back, and the sink
    // stays installed.
    (void)logging::start_logging(std::move(filter).value());
}

bool write_failure_message(const void* context, logging::TextSink& out) {
    const auto& error = *static_cast<const service::ServiceError*>(context);
    return out.write("start_service error: ") && out.write(service::log_text(error));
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
    LaunchOptions options = cli::parse_launch_options(args);
    // Before the service library is loaded, whose code runs from the load
    // on. The switch is read now: at the crash, reading the environment
    // would take a lock that the crashed thread may hold.
    platform::install_crash_report(backtrace_switch_is_on());
    const auto result = service::call_start_service(std::move(options));
    // A failed call is the launcher's one record: an error "start_service
    // error: " followed by the error's log text, with target and module path
    // "tovel_mira". Nothing is built when error records are gated off.
    if (!result && logging::level_enabled(logging::Level::Error)) {
        logging::emit(
            logging::LogRecord{logging::Level::Error, launcher_module, launcher_module,
                               logging::LogMessage(&result.error(), write_failure_message)});
    }
    idle_forever();
}

}  // namespace tovel_mira
