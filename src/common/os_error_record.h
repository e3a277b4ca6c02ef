#pragma once
// How an operating-system error reads in a log line.

#include <cstdint>
#include <string>
#include <string_view>

namespace tovel_mira {

// Os { code: <code>, kind: <kind>, message: "<message, quoted>" }
std::string os_error_record(std::int32_t code, std::string_view kind, std::string_view message);

}  // namespace tovel_mira
