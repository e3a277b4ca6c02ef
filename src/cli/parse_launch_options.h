#pragma once
// The command-line parse: the process's arguments become the launch options,
// or the help screen or an error report and the status to end with.

#include <string>
#include <vector>

#include "cli/command_line_error.h"
#include "common/launch_options.h"
#include "common/result.h"
#include "common/utf.h"

namespace tovel_mira::cli {

// How the parse ends when it does not yield options.
struct ParseExit {
    int status;      // 0 after help, 2 after an error
    bool to_stdout;  // help goes to standard output, error reports to standard error
    std::string text;
};

// The whole parse without side effects. `args[0]` is argument zero, the
// program's invocation path; it only names the program in the texts. Each
// argument carries whether it was valid Unicode. The help screen is always
// plain; error reports are coloured when `coloured_errors` says so.
Result<LaunchOptions, ParseExit> parse_arguments(const std::vector<utf::ForeignText>& args,
                                                 bool coloured_errors);

// Parses the process's arguments (argument zero first). On a help request or
// a command-line error it writes the help screen to standard output or the
// report to standard error and ends the process with status 0 or 2; a failed
// write changes nothing. Reads "TERM" and "NO_COLOR" for the colour decision.
LaunchOptions parse_launch_options(const std::vector<utf::ForeignText>& args);

}  // namespace tovel_mira::cli
