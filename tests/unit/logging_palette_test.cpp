/*
 * Checks how a palette text turns into one style for each of the five levels, and how a style
 * turns into the escape sequence that starts it. The accepted texts are compared with palettes
 * built by hand through the small style helpers, level by level; the refused ones need only fail.
 * The rendering tests go from a style, or from the default palette, to the exact bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logging/palette.h"

namespace tovel_mira::logging {
namespace {

constexpr LevelStyle plain{};
constexpr LevelStyle colour(std::uint8_t index) { return LevelStyle{false, index}; }
constexpr LevelStyle bold(std::uint8_t index) { return LevelStyle{true, index}; }

// The sequence is appended to an empty string, so the result is exactly what the style adds, and a
// plain style gives "".
std::string sgr_start(const LevelStyle& style) {
    std::string out;
    append_sgr_start(out, style);
    return out;
}

struct ValidPalette {
    std::string text;
    Palette expected;
};

TEST(ParsePalette, AcceptsEachWellFormedText) {
    // Positions run error, warn, info, debug, trace. "b9" fills only the first, so the rest fall
    // back to 208, plain, 27 and 8, while "-" asks for plain outright. Pieces after the fifth are
    // ignored, even malformed ones such as "b 9".
    const std::vector<ValidPalette> cases = {
        // Missing pieces take their position's fallback text: warn loses the
        // bold of the built-in palette.
        {"b9", Palette(bold(9), colour(208), plain, colour(27), colour(8))},
        {" 21;+7 ", Palette(colour(21), colour(7), plain, colour(27), colour(8))},
        {"-;-;-;-;-", Palette(plain, plain, plain, plain, plain)},
        {"1;2;3;4;5;whatever;b 9", Palette(colour(1), colour(2), colour(3), colour(4), colour(5))},
        {"1;2;3;4;5;", Palette(colour(1), colour(2), colour(3), colour(4), colour(5))},
        {"0;255;b+7;007;b0", Palette(colour(0), colour(255), bold(7), colour(7), bold(0))},
        {"\t b196 \n;\u00a0-\u00a0", Palette(bold(196), plain, plain, colour(27), colour(8))},
        {"-", Palette(plain, colour(208), plain, colour(27), colour(8))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("palette text: \"" + c.text + "\"");
        const auto palette = parse_palette(c.text);
        // The value may be read only from a successful result, so a refusal ends the test here.
        ASSERT_TRUE(palette.ok());
        for (const Level level :
             {Level::Error, Level::Warn, Level::Info, Level::Debug, Level::Trace}) {
            SCOPED_TRACE(std::string(level_word(level)));
            EXPECT_EQ(palette.value().style(level), c.expected.style(level));
        }
    }
}

TEST(ParsePalette, RefusesTheWholeTextForOneBadPiece) {
    // One bad piece spoils its good neighbours: "1;2;3;4;x" does not yield four colours and a
    // fallback.
    const std::vector<std::string> cases = {
        "",  // one empty piece, for error
        "x",
        "256",
        "b",
        "b 9",
        "-1",
        "+",
        "++9",
        "b-",
        "B9",
        "bb9",
        "9 9",
        "0x10",
        "1000",
        "99999999999999999999",
        "9;;5",          // an empty piece in the middle
        "1;2;3;4;x",     // the fifth piece still counts
        "\xd9\xa3",      // a digit, but not an ASCII one
        "\xef\xbf\xbd",  // what a value that is not valid Unicode turns into
    };
    for (const auto& text : cases) {
        SCOPED_TRACE("palette text: \"" + text + "\"");
        EXPECT_FALSE(parse_palette(text).ok());
    }
}

TEST(SgrStart, RendersBoldBeforeTheColourAndNothingForPlain) {
    // Index 0 is a real colour and still gives a sequence; only an absent index leaves the colour
    // out.
    const std::vector<std::pair<LevelStyle, std::string>> cases = {
        {bold(196), "\x1b[1;38;5;196m"},
        {colour(27), "\x1b[38;5;27m"},
        {colour(0), "\x1b[38;5;0m"},
        {bold(7), "\x1b[1;38;5;7m"},
        {LevelStyle{true, std::nullopt}, "\x1b[1m"},
        {plain, ""},
    };
    for (const auto& [style, expected] : cases) {
        EXPECT_EQ(sgr_start(style), expected);
    }
    EXPECT_EQ(sgr_reset, "\x1b[0m");
}

TEST(SgrStart, BuiltInPaletteGivesTheDocumentedSequences) {
    // Warn is bold here, unlike the fallback for a text that leaves warn out.
    const Palette palette;
    const std::vector<std::pair<Level, std::string>> cases = {
        {Level::Error, "\x1b[1;38;5;196m"}, {Level::Warn, "\x1b[1;38;5;208m"}, {Level::Info, ""},
        {Level::Debug, "\x1b[38;5;27m"},    {Level::Trace, "\x1b[38;5;8m"},
    };
    for (const auto& [level, expected] : cases) {
        SCOPED_TRACE(std::string(level_word(level)));
        EXPECT_EQ(sgr_start(palette.style(level)), expected);
    }
}

}  // namespace
}  // namespace tovel_mira::logging
