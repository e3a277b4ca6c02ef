#pragma once

#include <optional>

#include "common/utf.h"

namespace tovel_mira::cli {

// Whether the text for standard output / standard error may be coloured.
struct Colours {
    bool output = false;
    bool error = false;
};

// Colour only on an interactive console, with "TERM" absent or other than
// "dumb", and with "NO_COLOR" absent (set to anything, even empty, forbids).
bool colour_allowed(bool stream_is_console, const std::optional<utf::ForeignText>& term,
                    bool no_color_set);

}  // namespace tovel_mira::cli
