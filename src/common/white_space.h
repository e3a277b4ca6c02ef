#pragma once
// Unicode White_Space: the characters that log specifications, palettes and
// system messages are trimmed of.

#include <string_view>

namespace tovel_mira {

bool is_white_space(char32_t code_point);

// Trims leading and trailing White_Space characters (decoded as UTF-8;
// ill-formed bytes are never white space).
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

bool contains_white_space(std::string_view text);

}  // namespace tovel_mira
