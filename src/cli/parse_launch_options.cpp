#include "cli/parse_launch_options.h"

#include <span>
#include <type_traits>
#include <variant>

#include "cli/help_screen.h"
#include "cli/option_table.h"
#include "cli/read_words.h"
#include "platform/platform.h"

namespace tovel_mira::cli {

namespace {

constexpr std::string_view replacement_character_utf8 = "\xEF\xBF\xBD";

// The name the help screen and the error reports show for the program: the
// file-name part of argument zero (after its last "\" or "/"), as written,
// extension included; the command's name when that part is empty or not
// valid Unicode.
std::string usage_name_from(const utf::ForeignText& argument_zero) {
    const std::string_view path = argument_zero.text;
    const std::size_t separator = path.find_last_of("\\/");
    const std::string_view file_name =
        separator == std::string_view::npos ? path : path.substr(separator + 1);
    if (file_name.empty()) return std::string(command_name);
    // Only the whole path's validity is known. Its lossy form marks every
    // invalid piece with U+FFFD, so a file-name part without one is intact
    // even when the directory part was not.
    if (!argument_zero.valid &&
        file_name.find(replacement_character_utf8) != std::string_view::npos) {
        return std::string(command_name);
    }
    return std::string(file_name);
}

// Only error reports are ever coloured, and they go to standard error.
bool error_reports_coloured() {
    const std::optional<utf::ForeignText> term = platform::get_env("TERM");
    const bool no_color_set = platform::get_env("NO_COLOR").has_value();
    return colour_allowed(platform::is_console(platform::StdStream::Error), term, no_color_set);
}

}  // namespace

Result<LaunchOptions, ParseExit> parse_arguments(const std::vector<utf::ForeignText>& args,
                                                 bool coloured_errors) {
    const std::span<const utf::ForeignText> words =
        args.empty() ? std::span<const utf::ForeignText>() : std::span(args).subspan(1);
    auto outcome = read_words(words);
    if (outcome) return std::move(outcome).value();

    const std::string usage_name =
        args.empty() ? std::string(command_name) : usage_name_from(args.front());
    return fail(std::visit(
        [&](const auto& stop) -> ParseExit {
            if constexpr (std::is_same_v<std::decay_t<decltype(stop)>, HelpRequested>) {
                return {0, true, render_help_screen(usage_name)};
            } else {
                return {2, false, render_error_report(stop, usage_name, coloured_errors)};
            }
        },
        outcome.error()));
}

LaunchOptions parse_launch_options(const std::vector<utf::ForeignText>& args) {
    auto parsed = parse_arguments(args, error_reports_coloured());
    if (parsed) return std::move(parsed).value();

    const ParseExit& exit = parsed.error();
    // The streams belong to whoever started us; if they refuse the text there
    // is nobody left to tell, and the status stays what it was.
    const auto stream = exit.to_stdout ? platform::StdStream::Output : platform::StdStream::Error;
    (void)platform::write_all(stream, exit.text);
    platform::exit_process(exit.status);
}

}  // namespace tovel_mira::cli
