/*
 * Pins down how quoted_text renders a byte string: double quotes around it, printable characters
 * other than the backslash and the double quote kept as their UTF-8 bytes, the rest turned into
 * escapes. One parameterized body runs over a table of cases, so a further rule needs only a
 * further row. A separate test covers append_quoted_text, which writes behind text that is already
 * there.
 */
#include "common/quoted_text.h"

#include <gtest/gtest.h>

namespace tovel_mira {
namespace {

struct QuotedCase {
    // Becomes part of the test's name, so GoogleTest needs it to be unique in the table and made
    // of ASCII letters, digits and underscores.
    const char* name;
    // A std::string, so that a row can hold a NUL: named_controls gives the length 9 explicitly,
    // since the bare literal would end after its "a".
    std::string input;
    std::string expected;
};

class QuotedTextTest : public testing::TestWithParam<QuotedCase> {};

TEST_P(QuotedTextTest, EscapesExactlyWhatCannotBeSeen) {
    EXPECT_EQ(quoted_text(GetParam().input), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, QuotedTextTest,
    testing::Values(
        QuotedCase{"empty", "", R"("")"},
        QuotedCase{"plain_ascii_and_space", "Tovel mira library not found",
                   R"("Tovel mira library not found")"},
        QuotedCase{"backslash_and_double_quote", R"(C:\a "b")", R"("C:\\a \"b\"")"},
        QuotedCase{"single_quote_stays", "it's", R"("it's")"},
        QuotedCase{"named_controls", std::string("a\0b\tc\rd\ne", 9), R"("a\0b\tc\rd\ne")"},
        QuotedCase{"other_c0_and_del", "\x01\x1b\x7f", R"("\u{1}\u{1b}\u{7f}")"},
        QuotedCase{"c1_control", "\xc2\x85", R"("\u{85}")"},
        // Spaces other than U+0020 are not printable: they would hide.
        QuotedCase{"no_break_space", "a\xc2\xa0" "b", R"("a\u{a0}b")"},
        QuotedCase{"ideographic_space", "\xe3\x80\x80", R"("\u{3000}")"},
        QuotedCase{"line_and_paragraph_separators", "\xe2\x80\xa8\xe2\x80\xa9",
                   R"("\u{2028}\u{2029}")"},
        QuotedCase{"format_characters", "\xe2\x80\x8b\xef\xbb\xbf\xc2\xad",
                   R"("\u{200b}\u{feff}\u{ad}")"},
        QuotedCase{"private_use", "\xee\x80\x80", R"("\u{e000}")"},
        QuotedCase{"unassigned", "\xcd\xb8", R"("\u{378}")"},
        QuotedCase{"last_code_point", "\xf4\x8f\xbf\xbf", R"("\u{10ffff}")"},
        QuotedCase{"tag_character", "\xf3\xa0\x80\x81", R"("\u{e0001}")"},
        // Grapheme extenders: combining marks and the few others.
        QuotedCase{"combining_acute_after_letter", "e\xcc\x81", R"("e\u{301}")"},
        QuotedCase{"enclosing_mark", "\xe2\x83\x9d", R"("\u{20dd}")"},
        QuotedCase{"zero_width_non_joiner", "\xe2\x80\x8c", R"("\u{200c}")"},
        QuotedCase{"halfwidth_voiced_mark", "\xef\xbe\x9e", R"("\u{ff9e}")"},
        QuotedCase{"musical_stem", "\xf0\x9d\x85\xa5", R"("\u{1d165}")"},
        // A spacing mark that does not extend graphemes is printable.
        QuotedCase{"devanagari_visarga", "\xe0\xa4\x83", "\"\xe0\xa4\x83\""},
        QuotedCase{"printable_non_ascii_stays",
                   "\xc3\xa9\xe2\x82\xac\xe4\xb8\xad\xf0\x9f\x98\x80\xf0\xb0\x80\x80",
                   "\"\xc3\xa9\xe2\x82\xac\xe4\xb8\xad\xf0\x9f\x98\x80\xf0\xb0\x80\x80\""},
        QuotedCase{"replacement_character_itself_stays", "\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
        // Each ill-formed subpart becomes one escaped U+FFFD.
        QuotedCase{"stray_continuation_byte", "a\x80" "b", R"("a\u{fffd}b")"},
        QuotedCase{"invalid_lead_bytes", "\xc0\xff", R"("\u{fffd}\u{fffd}")"},
        QuotedCase{"truncated_sequence_then_ascii", "\xe2\x82" "a", R"("\u{fffd}a")"},
        QuotedCase{"encoded_surrogate", "\xed\xa0\x80", R"("\u{fffd}\u{fffd}\u{fffd}")"}),
    [](const testing::TestParamInfo<QuotedCase>& case_info) { return std::string(case_info.param.name); });
// clang-format on

TEST(AppendQuotedTextTest, KeepsWhatIsAlreadyThere) {
    // Ends without a quote, so the comparison shows that only the appended part is quoted and that
    // out is not cleared first.
    std::string out = "message: ";
    append_quoted_text(out, "x\ny");
    EXPECT_EQ(out, R"(message: "x\ny")");
}

}  // namespace
}  // namespace tovel_mira
