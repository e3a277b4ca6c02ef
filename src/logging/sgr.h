#pragma once
// ECMA-48 Select Graphic Rendition sequences for a level style, in their
// 256-colour form.

#include <string>
#include <string_view>

#include "logging/palette.h"

namespace tovel_mira::logging {

inline constexpr std::string_view sgr_reset = "\x1b[0m";

// ESC "[" then "1" for bold and "38;5;N" for a colour, ";"-separated, then
// "m". A plain style has no sequence at all.
void append_sgr_start(std::string& out, const LevelStyle& style);

}  // namespace tovel_mira::logging
