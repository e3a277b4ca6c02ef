/*
 * Turns a CommandLineError into the finished text for the user. render_error_report makes one
 * Styler and passes it down to message, which picks the wording by kind; the usage block and the
 * help pointer follow. The report does not consult colour_allowed, so the caller settles
 * `coloured` beforehand.
 */
#include "cli/command_line_error.h"

#include "cli/option_table.h"

namespace tovel_mira::cli {

namespace {

class Styler {
public:
    explicit Styler(bool coloured) : coloured_(coloured) {}

    std::string label(std::string_view text) const { return styled("1;31", text); }
    std::string quoted(std::string_view text) const { return styled("33", text); }
    std::string good(std::string_view text) const { return styled("32", text); }

private:
    // With colour off the text comes back unchanged. With it on, styled("33", "-x") gives ESC[33m,
    // then -x, then ESC[0m. That reset ends every style, so nesting one styled piece in another
    // would leave the rest of the outer one plain.
    std::string styled(std::string_view sgr, std::string_view text) const {
        if (!coloured_) return std::string(text);
        return "\x1b[" + std::string(sgr) + "m" + std::string(text) + "\x1b[0m";
    }

    bool coloured_;
};

std::string unexpected_argument_message(const CommandLineError& error, const Styler& style) {
    std::string out = "Found argument '" + style.quoted(error.argument) +
                      "' which wasn't expected, or isn't valid in this context";
    if (!error.suggestion.empty()) {
        out += "\n\n\tDid you mean '" + style.good(error.suggestion) + "'?";
    }
    if (error.hyphen_hint) {
        // The argument stands unstyled here, unlike in the first line: "-x" gives "use `-- -x`".
        out += "\n\n\tIf you tried to supply `" + error.argument +
               "` as a value rather than a flag, use `-- " + error.argument + "`";
    }
    return out;
}

std::string message(const CommandLineError& error, const Styler& style) {
    switch (error.kind) {
        case CommandLineErrorKind::UnexpectedArgument:
            return unexpected_argument_message(error, style);
        case CommandLineErrorKind::MissingValue:
            return "The argument '" + style.quoted(error.argument) +
                   "' requires a value but none was supplied";
        case CommandLineErrorKind::InvalidUnicode:
            return "Invalid UTF-8 was detected in one or more arguments";
        case CommandLineErrorKind::ValueForFlag:
            return "The value '" + style.quoted(error.value) + "' was provided to '" +
                   style.quoted(error.argument) + "' but it wasn't expecting any more values";
    }
    // Each named kind returns above. As the switch has no default label, compilers that check enum
    // switches can report a new kind that lacks its message.
    return {};
}

// A missing value is fully explained by the option it names; every other
// error also shows how the command is used.
bool carries_usage_block(CommandLineErrorKind kind) {
    return kind != CommandLineErrorKind::MissingValue;
}

}  // namespace

std::string render_error_report(const CommandLineError& error, std::string_view usage_name,
                                bool coloured) {
    const Styler style(coloured);
    std::string out = style.label("error:") + " " + message(error, style);
    if (carries_usage_block(error.kind)) {
        out += "\n\nUSAGE:\n    " + usage_line(usage_name);
    }
    out += "\n\nFor more information try " + style.good(long_form(help_long_name)) + "\n";
    return out;
}

bool colour_allowed(bool stream_is_console, const std::optional<utf::ForeignText>& term,
                    bool no_color_set) {
    // Testing `term` first keeps an absent variable from being dereferenced. A TERM that is not
    // valid Unicode does not count as dumb, whatever its lossy text.
    const bool dumb_terminal = term && term->valid && term->text == "dumb";
    return stream_is_console && !dumb_terminal && !no_color_set;
}

}  // namespace tovel_mira::cli
