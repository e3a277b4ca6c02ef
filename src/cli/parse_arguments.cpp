/*
 * Skips argument zero, lets read_words do the reading, and turns either kind of stop into the
 * text, stream choice and exit status for the caller to act on.
 */
#include "cli/parse_arguments.h"

#include <span>
#include <type_traits>
#include <variant>

#include "cli/error_report.h"
#include "cli/help_screen.h"
#include "cli/option_table.h"
#include "cli/read_words.h"
#include "cli/usage_name.h"

namespace tovel_mira::cli {

Result<LaunchOptions, ParseExit> parse_arguments(const std::vector<utf::ForeignText>& args,
                                                 Colours colours) {
    // Without arguments subspan(1) would reach past the end, so an empty list is read as no words.
    const std::span<const utf::ForeignText> words =
        args.empty() ? std::span<const utf::ForeignText>() : std::span(args).subspan(1);
    auto outcome = read_words(words);
    if (outcome) return std::move(outcome).value();

    const std::string usage_name =
        args.empty() ? std::string(command_name) : usage_name_from(args.front());
    return fail(std::visit(
        [&](const auto& stop) -> ParseExit {
            // The branch is chosen at compile time, since only the other alternative can be passed
            // to render_error_report.
            if constexpr (std::is_same_v<std::decay_t<decltype(stop)>, HelpRequested>) {
                return {0, true, render_help_screen(usage_name)};
            } else {
                return {2, false, render_error_report(stop, usage_name, colours.error)};
            }
        },
        outcome.error()));
}

}  // namespace tovel_mira::cli
