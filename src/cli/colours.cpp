/*
 * Judges colour purely from the three facts passed in, reading neither the environment nor the
 * stream itself.
 */
#include "cli/colours.h"

namespace tovel_mira::cli {

bool colour_allowed(bool stream_is_console, const std::optional<utf::ForeignText>& term,
                    bool no_color_set) {
    const bool dumb_terminal = term && term->valid && term->text == "dumb";
    return stream_is_console && !dumb_terminal && !no_color_set;
}

}  // namespace tovel_mira::cli
