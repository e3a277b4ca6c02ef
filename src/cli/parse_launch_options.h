#pragma once

#include <vector>

#include "cli/launch_options.h"
#include "common/utf.h"

namespace tovel_mira::cli {

// Parses the process's arguments (argument zero first). On a help request or
// a command-line error it writes the help screen to standard output or the
// report to standard error and ends the process with status 0 or 2; a failed
// write changes nothing. Reads "TERM" and "NO_COLOR" for the colour decision.
LaunchOptions parse_launch_options(const std::vector<utf::ForeignText>& args);

}  // namespace tovel_mira::cli
