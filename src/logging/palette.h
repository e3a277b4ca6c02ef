#pragma once
// The display styles of the five levels on a terminal: their text form, up
// to five ";"-separated pieces, error first, each "-" (plain) or an optional
// "b" (bold) followed by a 256-colour index; the escape sequences that show
// a style; and the process's one palette, which lines of every thread read.

#include <array>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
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

    const LevelStyle& style(Level level) const {
        return styles_[static_cast<std::size_t>(level) - 1];
    }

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

// ECMA-48 Select Graphic Rendition sequences, in their 256-colour form.
inline constexpr std::string_view sgr_reset = "\x1b[0m";

// ESC "[" then "1" for bold and "38;5;N" for a colour, ";"-separated, then
// "m". A plain style has no sequence at all.
void append_sgr_start(std::string& out, const LevelStyle& style);

// A palette that lines of any thread read while the logging start may
// replace it. Readers copy one style under the shared side of the lock and
// render outside it.
class SharedPalette {
public:
    SharedPalette() = default;
    explicit SharedPalette(const Palette& palette) : palette_(palette) {}

    LevelStyle style(Level level) const;
    void replace(const Palette& palette);

private:
    mutable std::shared_mutex lock_;
    Palette palette_;
};

// The process's palette: the built-in one from its first use until the
// logging start replaces it.
SharedPalette& process_palette();

}  // namespace tovel_mira::logging
