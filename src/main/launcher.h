#pragma once

#include <vector>

#include "common/utf.h"

namespace tovel_mira {

// The whole life of the launcher process: backtrace switch, logging, options,
// the service call, and then idling until someone ends the process. `args`
// starts with argument zero. Never returns: on Windows the return of the
// entry function would end the process and the service with it.
[[noreturn]] void run_launcher(const std::vector<utf::ForeignText>& args);

}  // namespace tovel_mira
