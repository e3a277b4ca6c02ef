#pragma once
// What went wrong on the command line, and its report for the user on
// standard error, coloured where a terminal shows colours.

#include <optional>
#include <string>
#include <string_view>

#include "common/utf.h"

namespace tovel_mira::cli {

enum class CommandLineErrorKind {
    // A word that is none of the accepted forms.
    UnexpectedArgument,
    // The last occurrence of an option got no value.
    MissingValue,
    // A value that is not valid Unicode text.
    InvalidUnicode,
    // A value attached to the help flag, which takes none.
    ValueForFlag,
};

struct CommandLineError {
    CommandLineErrorKind kind;
    // The argument that the message quotes: the offending word, or the
    // option's long form with its value part ("--root <ROOT>"), or the flag.
    std::string argument;
    // ValueForFlag: the attached value.
    std::string value;
    // UnexpectedArgument: the long form to suggest ("--root"), or empty.
    std::string suggestion;
    // UnexpectedArgument: whether to explain how to pass a value that
    // begins with "-".
    bool hyphen_hint = false;
};

// The report of a command-line error for standard error: "error: " and the
// message with its notes, the usage block where the error carries one, and
// the closing pointer to --help, ending in a line feed. With `coloured`, the
// label, the quoted arguments, the suggestion and "--help" carry ANSI styles.
std::string render_error_report(const CommandLineError& error, std::string_view usage_name,
                                bool coloured);

// Colour only on an interactive console, with "TERM" absent or other than
// "dumb", and with "NO_COLOR" absent (set to anything, even empty, forbids).
bool colour_allowed(bool stream_is_console, const std::optional<utf::ForeignText>& term,
                    bool no_color_set);

}  // namespace tovel_mira::cli
