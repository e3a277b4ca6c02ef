// The palette text, and the escape sequences its styles turn into.
//
// Input: the palette text, then optionally a zero byte and further text that
// is appended as pieces beyond the fifth.

#include <algorithm>
#include <string>
#include <vector>

#include "common/white_space.h"
#include "fuzz_check.h"
#include "logging/palette.h"

namespace tovel_mira::fuzz {
namespace {

using logging::Level;
using logging::LevelStyle;
using logging::Palette;

constexpr Level all_levels[] = {Level::Error, Level::Warn, Level::Info, Level::Debug, Level::Trace};

using Parsed = Result<Palette, logging::PaletteInvalidText>;

bool same_outcome(const Parsed& a, const Parsed& b) {
    return a.ok() == b.ok() && (!a.ok() || a.value() == b.value());
}

// Reads a decimal number from 0 to 255 without leading zeros at `pos`.
bool read_colour(std::string_view text, std::size_t& pos, unsigned& colour) {
    const std::size_t start = pos;
    colour = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
        colour = colour * 10 + static_cast<unsigned>(text[pos++] - '0');
    }
    const std::size_t digits = pos - start;
    return digits > 0 && colour <= 255 && (digits == 1 || text[start] != '0');
}

// ESC "[" then "1", "38;5;N" or "1;38;5;N", then "m"; and it says what the
// style says.
bool well_formed_sgr(std::string_view sgr, const LevelStyle& style) {
    if (!sgr.starts_with("\x1b[") || !sgr.ends_with('m')) return false;
    std::string_view params = sgr.substr(2, sgr.size() - 3);
    bool bold = false;
    if (params.starts_with('1') && (params.size() == 1 || params[1] == ';')) {
        bold = true;
        params.remove_prefix(params.size() == 1 ? 1 : 2);
    }
    std::optional<unsigned> colour;
    if (params.starts_with("38;5;")) {
        std::size_t pos = 5;
        unsigned value = 0;
        if (!read_colour(params, pos, value)) return false;
        colour = value;
        params.remove_prefix(pos);
    }
    if (!params.empty() || (!bold && !colour)) return false;
    return bold == style.bold && colour == style.colour;
}

void check_styles(const Palette& palette) {
    for (const Level level : all_levels) {
        const LevelStyle& style = palette.style(level);
        // Bold always comes with a colour in a palette text.
        FUZZ_REQUIRE(!style.bold || style.colour);
        std::string sgr;
        logging::append_sgr_start(sgr, style);
        FUZZ_REQUIRE(style.is_plain() ? sgr.empty() : well_formed_sgr(sgr, style));
    }
}

// One piece, read by the grammar: after trimming, "-" for plain, or an
// optional "b", an optional "+" and ASCII digits worth at most 255.
std::optional<LevelStyle> reference_style(std::string_view piece) {
    piece = trim_white_space(piece);
    if (piece == "-") return LevelStyle{};
    LevelStyle style;
    if (piece.starts_with('b')) {
        style.bold = true;
        piece.remove_prefix(1);
    }
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (piece.empty() || piece.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    piece.remove_prefix(std::min(piece.find_first_not_of('0'), piece.size() - 1));
    if (piece.size() > 3 || std::stoi(std::string(piece)) > 255) return std::nullopt;
    style.colour = static_cast<std::uint8_t>(std::stoi(std::string(piece)));
    return style;
}

// Each piece means what the grammar says, alone as well as in its place; a
// missing piece takes its position's fallback text.
void check_piece_by_piece(const std::vector<std::string_view>& pieces, const Parsed& whole) {
    static constexpr std::string_view fallback[] = {"", "208", "-", "27", "8"};
    bool every_piece_valid = true;
    for (std::size_t i = 0; i < 5; ++i) {
        const std::string_view piece = i < pieces.size() ? pieces[i] : fallback[i];
        const std::optional<LevelStyle> expected = reference_style(piece);
        const Parsed alone = logging::parse_palette(piece);
        FUZZ_REQUIRE(alone.ok() == expected.has_value());
        if (alone) FUZZ_REQUIRE(alone.value().style(Level::Error) == *expected);
        if (whole && expected) FUZZ_REQUIRE(whole.value().style(all_levels[i]) == *expected);
        every_piece_valid = every_piece_valid && expected;
    }
    FUZZ_REQUIRE(whole.ok() == every_piece_valid);
}

std::string first_five(const std::vector<std::string_view>& pieces) {
    std::string text;
    for (std::size_t i = 0; i < 5; ++i) {
        if (i > 0) text += ';';
        text += pieces[i];
    }
    return text;
}

void check(std::string_view text, std::string_view extra) {
    const Parsed parsed = logging::parse_palette(text);
    FUZZ_REQUIRE(same_outcome(parsed, logging::parse_palette(text)));
    if (parsed) check_styles(parsed.value());

    const std::vector<std::string_view> pieces = split(text, ';');
    check_piece_by_piece(pieces, parsed);
    if (pieces.size() >= 5) {
        const std::string five = first_five(pieces);
        FUZZ_REQUIRE(same_outcome(parsed, logging::parse_palette(five)));
        FUZZ_REQUIRE(same_outcome(parsed, logging::parse_palette(five + ";" + std::string(extra))));
    }
}

}  // namespace
}  // namespace tovel_mira::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovel_mira::fuzz;
    std::string_view rest = as_text(data, size);
    const std::string_view text = take_until(rest, '\0');
    check(text, rest);
    return 0;
}
