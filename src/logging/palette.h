#pragma once
// The display styles of the five levels on a terminal, and their text form:
// up to five ";"-separated pieces, error first, each "-" (plain) or an
// optional "b" (bold) followed by a 256-colour index.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/result.h"
#include "logging/level.h"

namespace tovel_mira::logging {

struct LevelStyle {
    bool bold = false;
    std::optional<std::uint8_t> colour;  // index into the 256-colour table

    bool is_plain() const { return !bold && !colour; }
    friend bool operator==(const LevelStyle&, const LevelStyle&) = default;
};

class Palette {
public:
    // The built-in styles: bold red error, bold orange warn, plain info,
    // blue debug, grey trace.
    Palette();
    Palette(LevelStyle error, LevelStyle warn, LevelStyle info, LevelStyle debug, LevelStyle trace);

    const LevelStyle& style(Level level) const { return styles_[static_cast<std::size_t>(level) - 1]; }

    friend bool operator==(const Palette&, const Palette&) = default;

private:
    std::array<LevelStyle, 5> styles_;
};

// Nobody shows why a palette text was refused, so the failure carries nothing.
struct PaletteInvalidText {};

// A missing piece takes its position's fallback text ("208", "-", "27",
// "8" for warn to trace), which is not the built-in style: a palette text
// with one piece leaves warn without bold.
Result<Palette, PaletteInvalidText> parse_palette(std::string_view text);

}  // namespace tovel_mira::logging
