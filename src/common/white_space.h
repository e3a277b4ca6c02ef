#pragma once
// Unicode White_Space: the characters that log filters, palettes and
// system messages are trimmed of.

#include <array>
#include <string_view>
#include <utility>

namespace tovel_mira {

// Every White_Space code point, as inclusive ranges in ascending order.
inline constexpr std::array<std::pair<char32_t, char32_t>, 10> white_space_ranges{{
    {0x09, 0x0D},
    {0x20, 0x20},
    {0x85, 0x85},
    {0xA0, 0xA0},
    {0x1680, 0x1680},
    {0x2000, 0x200A},
    {0x2028, 0x2029},
    {0x202F, 0x202F},
    {0x205F, 0x205F},
    {0x3000, 0x3000},
}};

bool is_white_space(char32_t code_point);

// Trims leading and trailing White_Space characters (decoded as UTF-8;
// ill-formed bytes are never white space).
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

bool contains_white_space(std::string_view text);

}  // namespace tovel_mira
