#include "cli/parse_launch_options.h"

#include "cli/colours.h"
#include "cli/parse_arguments.h"
#include "platform/platform.h"

namespace tovel_mira::cli {

namespace {

Colours colours_from_environment() {
    const std::optional<utf::ForeignText> term = platform::get_env("TERM");
    const bool no_color_set = platform::get_env("NO_COLOR").has_value();
    return {
        colour_allowed(platform::is_console(platform::StdStream::output), term, no_color_set),
        colour_allowed(platform::is_console(platform::StdStream::error), term, no_color_set),
    };
}

}  // namespace

LaunchOptions parse_launch_options(const std::vector<utf::ForeignText>& args) {
    auto parsed = parse_arguments(args, colours_from_environment());
    if (parsed) return std::move(parsed).value();

    const ParseExit& exit = parsed.error();
    // The streams belong to whoever started us; if they refuse the text there
    // is nobody left to tell, and the status stays what it was.
    const auto stream = exit.to_stdout ? platform::StdStream::output : platform::StdStream::error;
    (void)platform::write_all(stream, exit.text);
    platform::exit_process(exit.status);
}

}  // namespace tovel_mira::cli
