#pragma once
// What went wrong on the command line, before it is worded for the user.

#include <string>

namespace tovel_mira::cli {

enum class CommandLineErrorKind {
    // A word that is none of the accepted forms.
    unexpected_argument,
    // The last occurrence of an option got no value.
    missing_value,
    // A value that is not valid Unicode text.
    invalid_unicode,
    // A value attached to the help flag, which takes none.
    value_for_flag,
};

struct CommandLineError {
    CommandLineErrorKind kind;
    // The argument that the message quotes: the offending word, or the
    // option's long form with its value part ("--root <ROOT>"), or the flag.
    std::string argument;
    // value_for_flag: the attached value.
    std::string value;
    // unexpected_argument: the long form to suggest ("--root"), or empty.
    std::string suggestion;
    // unexpected_argument: whether to explain how to pass a value that
    // begins with "-".
    bool hyphen_hint = false;
};

}  // namespace tovel_mira::cli
