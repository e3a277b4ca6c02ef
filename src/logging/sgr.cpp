/*
 * Appends the sequence for one style: bold 196 gives ESC "[1;38;5;196m", and a plain style leaves
 * `out` unchanged.
 */
#include "logging/sgr.h"

namespace tovel_mira::logging {

void append_sgr_start(std::string& out, const LevelStyle& style) {
    if (style.is_plain()) return;
    out += "\x1b[";
    if (style.bold) out += '1';
    if (style.colour) {
        if (style.bold) out += ';';
        out += "38;5;";
        out += std::to_string(*style.colour);
    }
    out += 'm';
}

}  // namespace tovel_mira::logging
