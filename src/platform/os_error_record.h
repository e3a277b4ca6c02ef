#pragma once
// How an operating-system error reads in a log line and an error's log text:
//   Os { code: 2, kind: NotFound, message: "The system cannot find the file specified." }

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tovel_mira::platform {

// The record of `error`, with the system's class name and message for its
// code (error_kind_name, system_error_text).
std::string os_error_record(OsError error);

// Os { code: <code>, kind: <kind>, message: "<message, quoted>" }
std::string os_error_record(std::int32_t code, std::string_view kind, std::string_view message);

}  // namespace tovel_mira::platform
