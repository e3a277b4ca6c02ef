#include "pattern/pattern.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "common/utf.h"
#include "common/white_space.h"

namespace tovel_mira::pattern {
namespace {

Pattern compiled(std::string_view source) {
    auto result = Pattern::compile(source);
    if (!result)
        ADD_FAILURE() << "/" << source << "/ does not compile: " << describe(result.error());
    return result ? std::move(result).value() : Pattern::compile("").value();
}

std::string repeated(std::string_view piece, std::size_t count) {
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) out.append(piece);
    return out;
}

// ---- Search outcomes -------------------------------------------------------

struct SearchCase {
    std::string_view pattern;
    std::string_view text;
    bool matches;
};

void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << "/" << c.pattern << "/ on \"" << c.text << "\" -> "
        << (c.matches ? "match" : "no match");
}

class PatternSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(PatternSearch, FindsAMatchExactlyWhenExpected) {
    const SearchCase& c = GetParam();
    EXPECT_EQ(compiled(c.pattern).search(c.text), c.matches);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Literals, PatternSearch, testing::Values(
    SearchCase{"abc", "xxabcxx", true},
    SearchCase{"abc", "ab c", false},
    SearchCase{"abc", "ab", false},
    SearchCase{"start_service", "start_service error: \"x\"", true},
    SearchCase{"Abc", "abc", false},  // case-sensitive
    SearchCase{"", "", true},
    SearchCase{"", "anything", true},
    SearchCase{"a,b=c", "xa,b=cx", true}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Unicode, PatternSearch, testing::Values(
    // "." is one code point, not one byte.
    SearchCase{"^.$", "\xC3\xA9", true},              // é
    SearchCase{"^..$", "\xC3\xA9", false},
    SearchCase{"^.$", "\xF0\x9F\x98\x80", true},      // U+1F600, four bytes
    SearchCase{"^a.c$", "a\xE2\x82\xAC" "c", true},  // €
    SearchCase{"^.$", "\n", false},                   // "." takes anything but a line feed
    SearchCase{"a.b", "a\nb", false},
    SearchCase{"^a..b$", "a\r\nb", false},
    SearchCase{"^.$", "\r", true},
    SearchCase{"^.$", "\xE2\x80\xA8", true},         // U+2028 LINE SEPARATOR
    SearchCase{"^a[^x]b$", "a\nb", true},            // a negated class does take it
    SearchCase{"^a(.|\n)b$", "a\nb", true},
    SearchCase{"caf\xC3\xA9", "un caf\xC3\xA9 noir", true},
    SearchCase{"caf\xC3\xA9", "un cafe noir", false},
    // Ill-formed bytes read as U+FFFD, one per maximal ill-formed part.
    SearchCase{"^.$", "\xFF", true},
    SearchCase{"^.$", "\xE2\x82", true},
    SearchCase{"^a.b$", "a\xFF" "b", true},
    SearchCase{"^\xEF\xBF\xBD$", "\xFF", true},
    SearchCase{"^..$", "\xFF\xFF", true}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Classes, PatternSearch, testing::Values(
    SearchCase{"[abc]", "xbx", true},
    SearchCase{"[abc]", "xyz", false},
    SearchCase{"^[a-z]+$", "hello", true},
    SearchCase{"^[^a-z]+$", "ABC", true},
    SearchCase{"^[^a-z]+$", "AbC", false},
    SearchCase{"[\xC3\xA9-\xC3\xAB]", "\xC3\xAA", true},   // [é-ë] on ê
    SearchCase{"[\xC3\xA9-\xC3\xAB]", "e", false},
    SearchCase{"[\xC3\xA9-\xC3\xAB]", "\xC3\xAC", false},  // ì, just past the range
    SearchCase{"^[^\xC3\xA9]$", "\xC3\xA9", false},
    SearchCase{"^[^\xC3\xA9]$", "e", true},
    SearchCase{"^[^\xC3\xA9]$", "\xFF", true},
    SearchCase{"^[a-]$", "-", true},
    SearchCase{"^[-a]$", "-", true},
    SearchCase{"^[a-c-]+$", "b-a", true},
    SearchCase{"^[\\]\\[\\\\\\-]+$", "][\\-", true},
    SearchCase{"^[.*+?(){}|$^]+$", ".*+?(){}|$^", true},
    SearchCase{"[\\d_]", "x_y", true},
    SearchCase{"[\\d_]", "xy", false},
    SearchCase{"^[\\D]+$", "ab", true},
    SearchCase{"^[^\\s]+$", "a b", false},
    SearchCase{"[\\t]", "a\tb", true}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Escapes, PatternSearch, testing::Values(
    SearchCase{"\\d+", "abc123", true},
    SearchCase{"^\\d+$", "12a", false},
    SearchCase{"\\D", "123", false},
    SearchCase{"^\\w+$", "snake_Case9", true},
    SearchCase{"\\W", "abc_9", false},
    SearchCase{"\\s", "a\xC2\xA0" "b", true},  // no-break space
    SearchCase{"\\s", "ab", false},
    SearchCase{"\\S", " \t\n", false},
    SearchCase{"a\\.b", "a.b", true},
    SearchCase{"a\\.b", "axb", false},
    SearchCase{"\\t", "a\tb", true},
    SearchCase{"line1\\nline2", "line1\nline2", true},
    SearchCase{"\\r", "a\rb", true},
    SearchCase{"\\\\", "C:\\", true},
    SearchCase{"^\\(\\)\\[\\]\\{\\}\\|\\^\\$\\*\\+\\?\\-$", "()[]{}|^$*+?-", true},
    // Any ASCII punctuation character may be escaped, meaningful or not.
    SearchCase{"^\\!\\\"\\#\\%\\&\\'\\,\\/\\:\\;\\<\\=\\>\\@\\_\\`\\~$", "!\"#%&',/:;<=>@_`~", true},
    SearchCase{"key\\=\\\"v\\\"", "key=\"v\"", true},
    SearchCase{"\\:", "a:b", true},
    SearchCase{"\\:", "ab", false},
    SearchCase{"^[\\\"\\:\\=]+$", "\"=:", true},
    SearchCase{"^[\\!-\\/]+$", "!/+", true},
    SearchCase{"^[\\!-\\/]+$", "!0", false}));
// clang-format on

// Brackets and braces that open or close nothing are literals, as in the
// common engines; a "{" is a count only as {n}, {n,}, {n,m} or {,m}.
// clang-format off
INSTANTIATE_TEST_SUITE_P(LiteralBrackets, PatternSearch, testing::Values(
    SearchCase{"]", "a]b", true},
    SearchCase{"]", "ab", false},
    SearchCase{"a}", "xa}", true},
    SearchCase{"^a]}$", "a]}", true},
    SearchCase{"^{abc}$", "{abc}", true},
    SearchCase{"^\"x\":{}$", "\"x\":{}", true},
    SearchCase{"^a{$", "a{", true},
    SearchCase{"^a{2$", "a{2", true},
    SearchCase{"^a{2$", "aa", false},
    SearchCase{"^a{x}$", "a{x}", true},
    SearchCase{"^a{ 2}$", "a{ 2}", true},
    SearchCase{"^a{,}$", "a{,}", true},
    SearchCase{"^a{2,x}$", "a{2,x}", true},
    SearchCase{"^a{-1}$", "a{-1}", true},
    SearchCase{"^{2,$", "{2,", true},
    SearchCase{"^a{{2}$", "a{{", true},  // the second "{" is a count of the first
    SearchCase{"^a{,2}$", "aa", true},
    SearchCase{"^a{,2}$", "", true},
    SearchCase{"^a{,2}$", "aaa", false},
    SearchCase{"^a{,2}$", "a{,2}", false}));
// clang-format on

// \d is Unicode Nd; \w is letters, marks, Nd, Pc and Join_Control.
// clang-format off
INSTANTIATE_TEST_SUITE_P(UnicodeSets, PatternSearch, testing::Values(
    SearchCase{"^\\d$", "7", true},
    SearchCase{"^\\d$", "\xD9\xA3", true},          // U+0663 ARABIC-INDIC DIGIT THREE
    SearchCase{"^\\d$", "\xE0\xA5\xAB", true},      // U+096B DEVANAGARI DIGIT FIVE
    SearchCase{"^\\d$", "\xEF\xBC\x93", true},      // U+FF13 FULLWIDTH DIGIT THREE
    SearchCase{"^\\d$", "\xF0\x9D\x9F\x8E", true},  // U+1D7CE MATHEMATICAL BOLD DIGIT ZERO
    SearchCase{"^\\d$", "\xC2\xB2", false},          // U+00B2 SUPERSCRIPT TWO, No
    SearchCase{"^\\d$", "\xE2\x85\xAB", false},      // U+216B ROMAN NUMERAL TWELVE, Nl
    SearchCase{"^\\d$", "a", false},
    SearchCase{"^\\D$", "\xD9\xA3", false},
    SearchCase{"^\\D$", "\xC2\xB2", true},
    SearchCase{"^[^\\d]$", "\xE0\xA5\xAB", false},
    SearchCase{"^\\d+$", "2\xD9\xA3\xEF\xBC\x93", true},
    SearchCase{"^\\w+$", "\xC3\xA9t\xC3\xA9_\xCE\xA9", true},                // été_Ω
    SearchCase{"^\\w$", "\xE4\xB8\xAD", true},      // U+4E2D, Lo
    SearchCase{"^\\w$", "\xCA\xB0", true},          // U+02B0 MODIFIER LETTER SMALL H, Lm
    SearchCase{"^\\w$", "\xC7\x85", true},          // U+01C5, Lt
    SearchCase{"^e\\w$", "e\xCC\x81", true},        // U+0301 COMBINING ACUTE ACCENT, Mn
    SearchCase{"^\\w$", "\xE0\xA4\x83", true},      // U+0903 DEVANAGARI SIGN VISARGA, Mc
    SearchCase{"^\\w$", "\xE2\x83\x9D", true},      // U+20DD COMBINING ENCLOSING CIRCLE, Me
    SearchCase{"^\\w$", "\xE2\x80\xBF", true},      // U+203F UNDERTIE, Pc
    SearchCase{"^\\w$", "\xEF\xBC\xBF", true},      // U+FF3F FULLWIDTH LOW LINE, Pc
    SearchCase{"^\\w$", "\xE2\x80\x8C", true},      // U+200C ZERO WIDTH NON-JOINER
    SearchCase{"^\\w$", "\xE2\x80\x8D", true},      // U+200D ZERO WIDTH JOINER
    SearchCase{"^\\w$", "\xD9\xA3", true},          // Nd
    SearchCase{"^\\w$", "\xE2\x80\x8B", false},     // U+200B ZERO WIDTH SPACE, Cf
    SearchCase{"^\\w$", "\xE2\x80\x8E", false},     // U+200E LEFT-TO-RIGHT MARK, just past the joiners
    SearchCase{"^\\w$", "\xE2\x85\xAB", false},      // Nl: a number, not a letter
    SearchCase{"^\\w$", "\xC2\xB7", false},          // U+00B7 MIDDLE DOT, Po
    SearchCase{"^\\w$", "\xE2\x82\xAC", false},      // U+20AC EURO SIGN, Sc
    SearchCase{"^\\w$", "\xF0\x9F\x98\x80", false},  // U+1F600, So
    SearchCase{"^\\w$", "-", false},
    SearchCase{"^\\W$", "\xE4\xB8\xAD", false},
    SearchCase{"^\\W$", "\xE2\x82\xAC", true},
    SearchCase{"^[\\w-]+$", "caf\xC3\xA9-\xE4\xB8\xAD", true},
    SearchCase{"^[^\\w]$", "\xCE\xA9", false},
    SearchCase{"^[\\w\\W]$", "\xF0\x9F\x98\x80", true},
    SearchCase{"^[\\w\\w\\d]+$", "a1", true},
    SearchCase{"^\\s$", "\xE3\x80\x80", true},      // U+3000 IDEOGRAPHIC SPACE
    SearchCase{"^\\S$", "\xE3\x80\x80", false}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(AlternationAndGroups, PatternSearch, testing::Values(
    SearchCase{"cat|dog", "hotdog", true},
    SearchCase{"cat|dog", "cow", false},
    SearchCase{"^(cat|dog)$", "dog", true},
    SearchCase{"^(cat|dog)$", "dogs", false},
    SearchCase{"^(?:cat|dog|bird)s$", "birds", true},
    SearchCase{"x|", "zzz", true},  // the empty branch matches anywhere
    SearchCase{"^()$", "", true},
    SearchCase{"(?:ab)+$", "xabab", true},
    SearchCase{"^(ab)+$", "aba", false},
    SearchCase{"^(a(b(c|d))?)+$", "aabcabd", true}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Repetition, PatternSearch, testing::Values(
    SearchCase{"^a*$", "", true},
    SearchCase{"^a+$", "", false},
    SearchCase{"^ab?c$", "ac", true},
    SearchCase{"^ab?c$", "abbc", false},
    SearchCase{"^a{3}$", "aaa", true},
    SearchCase{"^a{3}$", "aa", false},
    SearchCase{"^a{3}$", "aaaa", false},
    SearchCase{"^a{2,}$", "a", false},
    SearchCase{"^a{2,}$", "aa", true},
    SearchCase{"^a{2,}$", "aaaaaaa", true},
    SearchCase{"^a{0,}$", "", true},
    SearchCase{"^a{2,3}$", "aaa", true},
    SearchCase{"^a{2,3}$", "aaaa", false},
    SearchCase{"^a{0}b$", "b", true},
    SearchCase{"^a{0}b$", "ab", false},
    SearchCase{"^(ab){2}$", "abab", true},
    SearchCase{"^\xC3\xA9{2}$", "\xC3\xA9\xC3\xA9", true},
    SearchCase{"^(a|bc){2,3}$", "bca", true},
    SearchCase{"^(a|bc){2,3}$", "bcabca", false},
    SearchCase{"^(a*)*$", "aaa", true},
    // Lazy forms find the same matches.
    SearchCase{"^a+?$", "aaa", true},
    SearchCase{"a*?b", "aaab", true},
    SearchCase{"^a??b$", "ab", true},
    SearchCase{"^a{2,3}?$", "aaaa", false}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Anchors, PatternSearch, testing::Values(
    SearchCase{"^start", "start_service", true},
    SearchCase{"^start", "restart", false},
    SearchCase{"end$", "the end", true},
    SearchCase{"end$", "endless", false},
    SearchCase{"end$", "the end\n", false},  // "$" is the end of the text only
    SearchCase{"^line2", "line1\nline2", false},
    SearchCase{"^$", "", true},
    SearchCase{"^$", "x", false},
    SearchCase{"a^b", "a^b", false},
    SearchCase{"x$|^y", "yes", true},
    SearchCase{"(^|-)b", "a-b", true},
    SearchCase{"(^|-)b", "ab", false}));
// clang-format on

// ---- Patterns that do not compile --------------------------------------------

struct RejectCase {
    std::string_view pattern;
    PatternError error;
};

void PrintTo(const RejectCase& c, std::ostream* os) {
    *os << "/" << c.pattern << "/ -> " << describe(c.error);
}

class PatternRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(PatternRejects, DoesNotCompile) {
    const RejectCase& c = GetParam();
    auto result = Pattern::compile(c.pattern);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error) << describe(result.error());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Malformed, PatternRejects, testing::Values(
    RejectCase{"(", PatternError::UnbalancedParenthesis},
    RejectCase{"(a", PatternError::UnbalancedParenthesis},
    RejectCase{"a)", PatternError::UnbalancedParenthesis},
    RejectCase{")(", PatternError::UnbalancedParenthesis},
    RejectCase{"(?i)abc", PatternError::UnsupportedGroup},
    RejectCase{"(?", PatternError::UnsupportedGroup},
    RejectCase{"*a", PatternError::NothingToRepeat},
    RejectCase{"+", PatternError::NothingToRepeat},
    RejectCase{"a|?", PatternError::NothingToRepeat},
    RejectCase{"(*)", PatternError::NothingToRepeat},
    RejectCase{"a**", PatternError::NothingToRepeat},
    RejectCase{"a{2}{3}", PatternError::NothingToRepeat},
    RejectCase{"a+??", PatternError::NothingToRepeat},
    RejectCase{"^*", PatternError::NothingToRepeat},
    RejectCase{"$+", PatternError::NothingToRepeat},
    RejectCase{"{2}", PatternError::NothingToRepeat},
    RejectCase{"{,2}", PatternError::NothingToRepeat},
    RejectCase{"a*{2}", PatternError::NothingToRepeat},
    RejectCase{"a{2}{,3}", PatternError::NothingToRepeat},
    RejectCase{"(|{3})", PatternError::NothingToRepeat},
    RejectCase{"a{3,2}", PatternError::BadRepetition},
    RejectCase{"a{1001}", PatternError::BadRepetition},
    RejectCase{"a{,1001}", PatternError::BadRepetition},
    RejectCase{"a{1,1001}", PatternError::BadRepetition},
    RejectCase{"a{99999999999999999999}", PatternError::BadRepetition},
    RejectCase{"\\", PatternError::BadEscape},
    RejectCase{"\\q", PatternError::BadEscape},
    RejectCase{"\\b", PatternError::BadEscape},
    RejectCase{"\\1", PatternError::BadEscape},
    RejectCase{"\\0", PatternError::BadEscape},
    RejectCase{"\\Z", PatternError::BadEscape},
    RejectCase{"\\x41", PatternError::BadEscape},
    RejectCase{"\\ ", PatternError::BadEscape},
    RejectCase{"\\\t", PatternError::BadEscape},
    RejectCase{"\\\xC3\xA9", PatternError::BadEscape},  // \é: only ASCII punctuation escapes to itself
    RejectCase{"[\\x]", PatternError::BadEscape},
    RejectCase{"[\\b]", PatternError::BadEscape},
    RejectCase{"[", PatternError::BadClass},
    RejectCase{"[a", PatternError::BadClass},
    RejectCase{"[a-", PatternError::BadClass},
    RejectCase{"[]", PatternError::BadClass},
    RejectCase{"[^]", PatternError::BadClass},
    RejectCase{"[z-a]", PatternError::BadClass},
    RejectCase{"[\xC3\xAB-\xC3\xA9]", PatternError::BadClass},  // [ë-é]
    RejectCase{"[a-\\d]", PatternError::BadClass},
    RejectCase{"[\\d-z]", PatternError::BadClass},
    RejectCase{"[a-c-e]", PatternError::BadClass},
    RejectCase{"[[]", PatternError::BadClass},
    RejectCase{"ab\xFF", PatternError::InvalidUtf8}));
// clang-format on

// ---- Limits ----------------------------------------------------------------

std::string nested(std::size_t depth, std::string_view open) {
    return repeated(open, depth) + "a" + repeated(")", depth);
}

TEST(PatternLimits, NestingUpToTheLimitCompilesAndBeyondItDoesNot) {
    const std::size_t limit = engine::max_nesting;
    for (std::string_view open : {"(", "(?:"}) {
        EXPECT_TRUE(compiled(nested(limit, open)).search("xax")) << open;
        auto beyond = Pattern::compile(nested(limit + 1, open));
        ASSERT_FALSE(beyond.ok()) << open;
        EXPECT_EQ(beyond.error(), PatternError::TooDeeplyNested);
    }
}

TEST(PatternLimits, VeryDeepNestingFailsToCompileInsteadOfOverflowingTheStack) {
    // As deep as the length limit allows: far deeper than the nesting limit.
    auto result = Pattern::compile(nested(Pattern::max_source_size / 2 - 1, "("));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), PatternError::TooDeeplyNested);
}

TEST(PatternLimits, ProgramSizeIsCappedIncludingExpandedRepetition) {
    const std::size_t limit = engine::max_program_size;
    // One instruction per literal plus the final match.
    EXPECT_TRUE(compiled(std::string(limit - 1, 'a')).search(std::string(limit - 1, 'a')));
    for (const std::string& big :
         {std::string(limit, 'a'), std::string("(ab{1000}){5}"),
          std::string("((a{1000}){1000}){1000}"), std::string("(x*y{1000}){1000}")}) {
        auto result = Pattern::compile(big);
        ASSERT_FALSE(result.ok()) << big.substr(0, 40);
        EXPECT_EQ(result.error(), PatternError::TooLarge);
    }
}

TEST(PatternLimits, SourceLongerThanTheLimitIsRefusedUnparsed) {
    const std::size_t limit = Pattern::max_source_size;
    // The longest run of literals that the program limit admits, in
    // four-byte characters, fits.
    const std::string emoji = "\xF0\x9F\x98\x80";
    const std::string longest_literal = repeated(emoji, engine::max_program_size - 1);
    EXPECT_TRUE(compiled(longest_literal).search("x" + longest_literal));
    // Empty groups cost no instruction, so only the length refuses these.
    const std::string empty_groups = repeated("(?:)", limit / 4);
    ASSERT_EQ(empty_groups.size(), limit);
    EXPECT_TRUE(compiled(empty_groups + "").search("x"));
    for (const std::string& too_long :
         {empty_groups + "a", std::string(limit + 1, ')'), std::string(1 << 20, '(')}) {
        auto result = Pattern::compile(too_long);
        ASSERT_FALSE(result.ok()) << too_long.size();
        EXPECT_EQ(result.error(), PatternError::TooLong) << too_long.size();
    }
}

TEST(PatternLimits, RepeatedSetsAreStoredOnceAndDistinctOnesAreCapped) {
    // The same \w-sized set a thousand times costs one set.
    EXPECT_TRUE(compiled(repeated("[\\w-]\\w\\W", 1000)).search(repeated("-a?", 1000)));
    // Each of these classes is a different set of some 750 ranges.
    std::string distinct;
    for (char32_t arrow = 0x2190; arrow < 0x2190 + 60; ++arrow) {
        distinct += "[\\w";
        utf::append_utf8(distinct, arrow);
        distinct += "]?";
    }
    auto result = Pattern::compile(distinct);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), PatternError::TooLarge);
    // A third of them fit.
    EXPECT_TRUE(compiled(distinct.substr(0, distinct.size() / 3)).search(""));
}

TEST(PatternLimits, LargestCountsWork) {
    const std::string thousand(1000, 'a');
    EXPECT_TRUE(compiled("^a{1000}$").search(thousand));
    EXPECT_FALSE(compiled("^a{1000}$").search(thousand + "a"));
    EXPECT_TRUE(compiled("^a{999,1000}$").search(thousand));
}

// ---- Bounded time on hostile input -----------------------------------------

struct HostileCase {
    std::string_view pattern;
    std::string text;
    bool matches;
};

TEST(PatternHostileInput, NestedRepetitionOnLongMessagesFinishes) {
    const std::string as(100000, 'a');
    const std::vector<HostileCase> cases{
        {"(a*)*b", as, false},
        {"(a|a)*b", as, false},
        {"(a+)+$", as + "!", false},
        {"^(a+)+$", as, true},
        {"(a|aa)*c", as, false},
        {"(.*)*x", as, false},
        {"(a?){30}a{30}b", as, false},
        {"(\\w+\\s?)+$", repeated("word ", 20000) + "!", false},
        {"(\\w+\\s?)+$", repeated("\xC3\xA9t\xC3\xA9\xD9\xA3 ", 20000) + "!", false},
        {"(.*.*)*x", repeated("a\n", 50000), false},
        {"({+}?)*]", repeated("{", 100000), false},
        {"needle", as + "needle", true},
    };
    // The bound is the test's time limit (300 s in CTest), generous enough
    // for a sanitizer build on a busy machine: a backtracking matcher would
    // not finish these at all. A timed assertion here would only measure the
    // machine's load.
    for (const HostileCase& c : cases)
        EXPECT_EQ(compiled(c.pattern).search(c.text), c.matches) << c.pattern;
}

// ---- \s and the trimming of log filter texts agree --------------------

TEST(PatternWhiteSpace, BackslashSIsTheWhiteSpaceProperty) {
    const Pattern space = compiled("^\\s$");
    const Pattern not_space = compiled("^\\S$");
    for (char32_t cp = 0; cp < 0x3100; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::string text;
        utf::append_utf8(text, cp);
        ASSERT_EQ(space.search(text), is_white_space(cp))
            << "U+" << std::hex << static_cast<unsigned>(cp);
        ASSERT_NE(not_space.search(text), is_white_space(cp))
            << "U+" << std::hex << static_cast<unsigned>(cp);
    }
}

// ---- The Unicode sets and their complements agree --------------------------

TEST(PatternUnicodeSets, NegatedFormsAreComplementsAndDigitsAreWordCharacters) {
    const Pattern digit = compiled("^\\d$");
    const Pattern not_digit = compiled("^\\D$");
    const Pattern not_digit_class = compiled("^[^\\d]$");
    const Pattern word = compiled("^\\w$");
    const Pattern not_word = compiled("^\\W$");
    const Pattern not_word_class = compiled("^[^\\w]$");
    const Pattern word_or_digit = compiled("^[\\d\\w]$");
    std::size_t digits = 0;
    std::size_t words = 0;
    // Every code point up to the end of the Supplementary Ideographic Plane,
    // where all but a handful of the ranges lie.
    for (char32_t cp = 0; cp < 0x30000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::string text;
        utf::append_utf8(text, cp);
        const bool is_digit = digit.search(text);
        const bool is_word = word.search(text);
        ASSERT_NE(not_digit.search(text), is_digit)
            << "U+" << std::hex << static_cast<unsigned>(cp);
        ASSERT_NE(not_digit_class.search(text), is_digit)
            << "U+" << std::hex << static_cast<unsigned>(cp);
        ASSERT_NE(not_word.search(text), is_word) << "U+" << std::hex << static_cast<unsigned>(cp);
        ASSERT_NE(not_word_class.search(text), is_word)
            << "U+" << std::hex << static_cast<unsigned>(cp);
        ASSERT_TRUE(!is_digit || is_word) << "U+" << std::hex << static_cast<unsigned>(cp);
        ASSERT_EQ(word_or_digit.search(text), is_word)
            << "U+" << std::hex << static_cast<unsigned>(cp);
        digits += is_digit;
        words += is_word;
    }
    // Unicode 14.0 has 660 Nd characters and well over 100,000 word characters
    // there; ASCII alone would be 10 and 63.
    EXPECT_EQ(digits, 660u);
    EXPECT_GT(words, 100000u);
}

// ---- One pattern, many threads -----------------------------------------------

TEST(PatternConcurrency, SearchesFromSeveralThreadsDoNotDisturbEachOther) {
    const Pattern pattern = compiled("^(start|stop)_service \\d+$");
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (std::size_t t = 0; t < wrong.size(); ++t) {
        threads.emplace_back([&pattern, &wrong, t] {
            for (int i = 0; i < 2000; ++i) {
                const bool expect = (i + static_cast<int>(t)) % 2 == 0;
                const std::string text =
                    (expect ? "stop_service " : "stop_service x") + std::to_string(i);
                if (pattern.search(text) != expect) ++wrong[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int count : wrong) EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace tovel_mira::pattern
