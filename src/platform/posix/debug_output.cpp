#include "platform/platform.h"

namespace tovel_mira::platform {

// POSIX systems have no debugger output that a program writes to; the
// text's other destinations (standard error for log lines) serve there.
void write_debug_output(std::string_view) {}

}  // namespace tovel_mira::platform
