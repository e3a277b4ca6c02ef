#pragma once

#include <string>
#include <string_view>

namespace tovel_mira::cli {

// The help screen, plain text with LF line ends, the last line included.
std::string render_help_screen(std::string_view usage_name);

}  // namespace tovel_mira::cli
