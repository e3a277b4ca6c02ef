#pragma once
// The whole command-line parse without side effects: what to hand on, or
// what to write and with which status to end.

#include <string>
#include <vector>

#include "cli/colours.h"
#include "cli/launch_options.h"
#include "common/result.h"
#include "common/utf.h"

namespace tovel_mira::cli {

// How the parse ends when it does not yield options.
struct ParseExit {
    int status;      // 0 after help, 2 after an error
    bool to_stdout;  // help goes to standard output, error reports to standard error
    std::string text;
};

// `args[0]` is argument zero, the program's invocation path; it only names
// the program in the texts. Each argument carries whether it was valid
// Unicode. The help screen is always plain; `colours.error` decides for
// error reports.
Result<LaunchOptions, ParseExit> parse_arguments(const std::vector<utf::ForeignText>& args,
                                                 Colours colours);

}  // namespace tovel_mira::cli
