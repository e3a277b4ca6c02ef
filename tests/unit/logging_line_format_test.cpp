/*
 * Pins down the exact text that plain_format and coloured_format produce for a record, by
 * comparing whole strings, escape sequences included. The helpers format into a fresh string
 * through a StringSink, so nothing carries over from one line to the next. Palettes reach
 * coloured_format wrapped in a SharedPalette, either default-constructed or filled from parsed
 * text. The last tests replace the message or the sink with one that fails, and check that both
 * formatters report the failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logging/line_format.h"
#include "support/logging_fakes.h"

namespace tovel_mira::logging {
namespace {

// In these sequences 1 means bold and 38;5;n picks foreground n of the 256-colour table, so this
// is bold colour 196, the built-in style for errors.
constexpr std::string_view esc_error = "\x1b[1;38;5;196m";
constexpr std::string_view esc_reset = "\x1b[0m";

// A failed format is only recorded here, because ASSERT_TRUE cannot be used in a function that
// returns a value. The caller then compares whatever was written before the failure.
std::string plain_line(const LogRecord& record) {
    std::string out;
    StringSink sink(out);
    EXPECT_TRUE(plain_format(record, sink));
    return out;
}

std::string coloured_line(const LogRecord& record, const SharedPalette& palette) {
    std::string out;
    StringSink sink(out);
    EXPECT_TRUE(coloured_format(record, sink, palette));
    return out;
}

// Text that does not parse fails the test but still yields a default Palette, so value() is not
// called on a failed result.
Palette parsed_palette(std::string_view text) {
    auto palette = parse_palette(text);
    EXPECT_TRUE(palette.ok()) << text;
    return palette.ok() ? palette.value() : Palette();
}

using test::record_of;

struct LevelCase {
    Level level;
    std::string plain;
    std::string coloured;
};

// The colour is opened and closed twice, round the level word and round the message, so the
// bracketed module path between them keeps the terminal's own colour.
TEST(LineFormat, EveryLevelInBothFormatsWithTheBuiltInPalette) {
    const std::vector<LevelCase> cases = {
        {Level::Error, "ERROR [tovel_mira] hello",
         "\x1b[1;38;5;196mERROR\x1b[0m [tovel_mira] \x1b[1;38;5;196mhello\x1b[0m"},
        {Level::Warn, "WARN [tovel_mira] hello",
         "\x1b[1;38;5;208mWARN\x1b[0m [tovel_mira] \x1b[1;38;5;208mhello\x1b[0m"},
        // Info is plain: no sequence at all, not even a reset.
        {Level::Info, "INFO [tovel_mira] hello", "INFO [tovel_mira] hello"},
        {Level::Debug, "DEBUG [tovel_mira] hello",
         "\x1b[38;5;27mDEBUG\x1b[0m [tovel_mira] \x1b[38;5;27mhello\x1b[0m"},
        {Level::Trace, "TRACE [tovel_mira] hello",
         "\x1b[38;5;8mTRACE\x1b[0m [tovel_mira] \x1b[38;5;8mhello\x1b[0m"},
    };
    const SharedPalette palette;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(plain_line(record_of(c.level, "hello")), c.plain);
        EXPECT_EQ(coloured_line(record_of(c.level, "hello"), palette), c.coloured);
    }
}

TEST(LineFormat, ShowsTheModulePathNotTheTargetAndUnnamedWithoutOne) {
    // A dash takes the style away from its level, so a warning formatted with this palette equals
    // its plain form.
    const SharedPalette palette(parsed_palette("-;-;-;-;-"));
    // Target and module path differ on purpose: a formatter that printed the target would show
    // "some::target" and fail.
    const LogRecord named{Level::Warn, "some::target", "shown::path", LogMessage("m")};
    const LogRecord unnamed{Level::Warn, "some::target", std::nullopt, LogMessage("m")};
    EXPECT_EQ(plain_line(named), "WARN [shown::path] m");
    EXPECT_EQ(plain_line(unnamed), "WARN [<unnamed>] m");
    EXPECT_EQ(coloured_line(unnamed, SharedPalette()),
              "\x1b[1;38;5;208mWARN\x1b[0m [<unnamed>] \x1b[1;38;5;208mm\x1b[0m");
    EXPECT_EQ(coloured_line(unnamed, palette), "WARN [<unnamed>] m");
}

TEST(LineFormat, KeepsLineBreaksOfTheMessage) {
    // The message ends in a line feed, which shows that the reset comes after the very last byte
    // of the message and that no line break is trimmed, added or converted.
    const LogRecord record = record_of(Level::Error, "first\nsecond\r\nthird\n");
    EXPECT_EQ(plain_line(record), "ERROR [tovel_mira] first\nsecond\r\nthird\n");
    EXPECT_EQ(coloured_line(record, SharedPalette()),
              std::string(esc_error) + "ERROR" + std::string(esc_reset) + " [tovel_mira] " +
                  std::string(esc_error) + "first\nsecond\r\nthird\n" + std::string(esc_reset));
}

TEST(LineFormat, ColouredFollowsThePalette) {
    struct PaletteCase {
        std::string palette_text;
        Level level;
        std::string expected;
    };
    // Entries are in the order error, warn, info, debug, trace, and a leading b means bold. A
    // level left out keeps its built-in colour number but loses the bold: with "b9" a warning is
    // 38;5;208, not 1;38;5;208. Outer spaces and a plus sign are accepted, so " 21;+7 " gives
    // warnings colour 7. A sixth entry does not fail the parse, even with a number above 255.
    const std::vector<PaletteCase> cases = {
        {"b9", Level::Error, "\x1b[1;38;5;9mERROR\x1b[0m [tovel_mira] \x1b[1;38;5;9mm\x1b[0m"},
        {"b9", Level::Warn, "\x1b[38;5;208mWARN\x1b[0m [tovel_mira] \x1b[38;5;208mm\x1b[0m"},
        {"b9", Level::Info, "INFO [tovel_mira] m"},
        {" 21;+7 ", Level::Warn, "\x1b[38;5;7mWARN\x1b[0m [tovel_mira] \x1b[38;5;7mm\x1b[0m"},
        {"-;-;-;-;-", Level::Error, "ERROR [tovel_mira] m"},
        {"-;-;-;-;-", Level::Trace, "TRACE [tovel_mira] m"},
        {"1;2;3;b4;5;b300", Level::Debug,
         "\x1b[1;38;5;4mDEBUG\x1b[0m [tovel_mira] \x1b[1;38;5;4mm\x1b[0m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.palette_text + " / " + std::string(level_word(c.level)));
        EXPECT_EQ(
            coloured_line(record_of(c.level, "m"), SharedPalette(parsed_palette(c.palette_text))),
            c.expected);
    }
}

TEST(LineFormat, ReplacingThePaletteChangesLaterLines) {
    SharedPalette palette;
    // The palette is swapped inside the same SharedPalette object, so a formatter has to read it
    // anew for each line. The lone "1" has no b, hence no bold.
    palette.replace(parsed_palette("1"));
    EXPECT_EQ(coloured_line(record_of(Level::Error, "m"), palette),
              "\x1b[38;5;1mERROR\x1b[0m [tovel_mira] \x1b[38;5;1mm\x1b[0m");
}

// A message whose formatting writes a piece and then fails.
bool fail_after_partial(const void*, TextSink& out) { return out.write("partial") && false; }

TEST(LineFormat, AFailingMessageKeepsWhatWasFormattedAndFails) {
    // The formatting function ignores its first argument, so the null pointer given with it is
    // never read.
    const LogRecord record{Level::Error, "t", "m", LogMessage(nullptr, fail_after_partial)};
    std::string plain;
    StringSink plain_sink(plain);
    EXPECT_FALSE(plain_format(record, plain_sink));
    // Nothing is rolled back on failure: the prefix and the piece already formatted stay in the
    // sink, and only the return value tells the caller.
    EXPECT_EQ(plain, "ERROR [m] partial");

    std::string coloured;
    StringSink coloured_sink(coloured);
    EXPECT_FALSE(coloured_format(record, coloured_sink, SharedPalette()));
    // The reset still follows, so the terminal is not left coloured.
    EXPECT_EQ(coloured, "\x1b[1;38;5;196mERROR\x1b[0m [m] \x1b[1;38;5;196mpartial\x1b[0m");
}

// A destination that takes a fixed number of writes and then refuses.
class RefusingSink final : public TextSink {
public:
    explicit RefusingSink(int accepted) : remaining_(accepted) {}
    bool write(std::string_view text) override {
        // The count drops on refused calls too, so once a write is refused all later ones are as
        // well. With 2 accepted, the calls see 2, 1 and 0, and the third returns false.
        if (remaining_-- <= 0) return false;
        out.append(text);
        return true;
    }
    std::string out;

private:
    int remaining_;
};

TEST(LineFormat, AFailingSinkFailsTheFormat) {
    // Budgets from 0 to 4 move the refusal from the first write to the fifth. The test therefore
    // relies on both formatters making at least five writes for this record; joining pieces into
    // fewer writes would let the larger budgets succeed.
    for (int accepted = 0; accepted < 5; ++accepted) {
        SCOPED_TRACE(accepted);
        RefusingSink plain_sink(accepted);
        EXPECT_FALSE(plain_format(record_of(Level::Info, "m"), plain_sink));
        RefusingSink coloured_sink(accepted);
        EXPECT_FALSE(coloured_format(record_of(Level::Info, "m"), coloured_sink, SharedPalette()));
    }
}

}  // namespace
}  // namespace tovel_mira::logging
