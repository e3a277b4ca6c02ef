/*
 * Turns a palette text into five level styles, a style into its escape sequence, and keeps the
 * process's palette behind a shared lock. parse_palette cuts the text at ";" and gives each piece
 * to parse_style, which leaves the number to parse_colour; one bad piece refuses the whole text.
 * Styles keep the order error to trace from the pieces through to the Palette constructor.
 */
#include "logging/palette.h"

#include <mutex>

#include "common/white_space.h"

namespace tovel_mira::logging {

namespace {

constexpr std::size_t level_count = 5;
constexpr std::array<std::string_view, level_count> fallback_piece = {"", "208", "-", "27", "8"};

// Takes one optional "+" and then digits alone: "+027" gives 27, while "+" and "256" are refused.
std::optional<std::uint8_t> parse_colour(std::string_view digits) {
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    unsigned value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checked at every digit: leading zeros are allowed, so no length
        // limit keeps the value from overflowing.
        if (value > 255) return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

std::optional<LevelStyle> parse_style(std::string_view piece) {
    piece = trim_white_space(piece);
    if (piece == "-") return LevelStyle{};
    LevelStyle style;
    // Bold still needs a colour: "b208" is bold 208, but "b" alone leaves an empty piece, which
    // parse_colour refuses.
    if (!piece.empty() && piece.front() == 'b') {
        style.bold = true;
        piece.remove_prefix(1);
    }
    style.colour = parse_colour(piece);
    if (!style.colour) return std::nullopt;
    return style;
}

}  // namespace

Palette::Palette()
    : Palette(LevelStyle{true, 196}, LevelStyle{true, 208}, LevelStyle{}, LevelStyle{false, 27},
              LevelStyle{false, 8}) {}

Palette::Palette(LevelStyle error, LevelStyle warn, LevelStyle info, LevelStyle debug,
                 LevelStyle trace)
    : styles_{error, warn, info, debug, trace} {}

Result<Palette, PaletteInvalidText> parse_palette(std::string_view text) {
    std::array<std::string_view, level_count> pieces = fallback_piece;
    // The empty text is one empty piece, so error always has a piece.
    std::size_t start = 0;
    // For "196;b27" the first pass takes "196", the second takes "b27" and stops, so info, debug
    // and trace keep "-", "27" and "8". Pieces past the fifth are not read.
    for (std::size_t i = 0; i < level_count; ++i) {
        const std::size_t end = text.find(';', start);
        pieces[i] = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    std::array<LevelStyle, level_count> styles;
    for (std::size_t i = 0; i < level_count; ++i) {
        const std::optional<LevelStyle> style = parse_style(pieces[i]);
        if (!style) return fail(PaletteInvalidText{});
        styles[i] = *style;
    }
    return Palette(styles[0], styles[1], styles[2], styles[3], styles[4]);
}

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

LevelStyle SharedPalette::style(Level level) const {
    std::shared_lock reading(lock_);
    return palette_.style(level);
}

void SharedPalette::replace(const Palette& palette) {
    // The exclusive side waits for readers to leave, so no line sees a half-assigned palette.
    std::unique_lock writing(lock_);
    palette_ = palette;
}

SharedPalette& process_palette() {
    // Never destroyed: a thread of the service library may log while the
    // process exits.
    static SharedPalette* const palette = new SharedPalette();
    return *palette;
}

}  // namespace tovel_mira::logging
