#pragma once

#include <string>
#include <string_view>

#include "cli/command_line_error.h"

namespace tovel_mira::cli {

// The report of a command-line error for standard error: "error: " and the
// message with its notes, the usage block where the error carries one, and
// the closing pointer to --help, ending in a line feed. With `coloured`, the
// label, the quoted arguments, the suggestion and "--help" carry ANSI styles.
std::string render_error_report(const CommandLineError& error, std::string_view usage_name,
                                bool coloured);

}  // namespace tovel_mira::cli
