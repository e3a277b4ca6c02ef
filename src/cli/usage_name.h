#pragma once
// The name the help screen and the error reports show for the program.

#include <string>
#include <string_view>

#include "common/utf.h"

namespace tovel_mira::cli {

// The file-name part of argument zero (after its last "\" or "/"), as
// written, extension included; the command's name when that part is empty
// or not valid Unicode.
std::string usage_name_from(const utf::ForeignText& argument_zero);

// The usage name followed by " [OPTIONS]".
std::string usage_line(std::string_view usage_name);

}  // namespace tovel_mira::cli
