/*
 * Checks the conversions between UTF-8 and UTF-16 and the cutting of UTF-16 text into pieces of
 * limited length. The lossy conversions give back text together with a valid flag; ill-formed
 * input clears the flag and leaves U+FFFD in the text. The cutting tests build on this: they
 * convert pieces with from_utf16_lossy, where a surrogate pair cut in two would show as invalid.
 */
#include "common/utf.h"

#include <gtest/gtest.h>

namespace tovel_mira::utf {
namespace {

// Overlong forms spend more bytes than the value needs: C0 AF carries the bits of 2F, a slash that
// fits in one byte. F4 90 80 80 would come to 110000, one past the highest code point.
TEST(Utf8Validity, AcceptsWellFormedAndRejectsEachIllFormedClass) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"ascii", "abc", true},
        {"two-byte", "\xC3\xA9", true},
        {"three-byte", "\xE6\x95\xB0", true},
        {"four-byte", "\xF0\x9F\x98\x80", true},
        {"empty", "", true},
        {"nul inside", std::string("a\0b", 3), true},
        {"lone continuation", "\x80", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three-byte", "\xE0\x80\xAF", false},
        {"encoded surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"truncated", "\xE6\x95", false},
        {"invalid lead", "\xFF", false},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"lead without its continuation", "\xC3", false},
        {"overlong two-byte", "\xC1\xBF", false},
        {"the replacement character itself", "a\xEF\xBF\xBD", true},
        // Each lead's narrowed second byte, on both sides of its edge.
        {"U+07FF as an overlong three-byte", "\xE0\x9F\xBF", false},
        {"U+0800, the lowest three-byte", "\xE0\xA0\x80", true},
        {"U+D7FF, below the surrogates", "\xED\x9F\xBF", true},
        {"U+FFFF as an overlong four-byte", "\xF0\x8F\xBF\xBF", false},
        {"U+10000, the lowest four-byte", "\xF0\x90\x80\x80", true},
    };
    for (const auto& c : cases) {
        // The flag has to come from decoding, not from a search for U+FFFD in the result: the row
        // that holds a genuine EF BF BD is valid.
        EXPECT_EQ(from_utf8_lossy(c.bytes).valid, c.valid) << c.name;
        // The plain check runs over the same rows, so the two functions cannot come to disagree on
        // them unnoticed.
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.name;
    }
}

TEST(Utf8Lossy, ReplacesEachMaximalIllFormedSubpartOnce) {
    // "a", truncated 3-byte sequence, "b", lone continuation byte.
    const ForeignText text = from_utf8_lossy(
        "a\xE6\x95"
        "b\x80");
    EXPECT_FALSE(text.valid);
    // E6 announces three bytes but only E6 95 are there; the two share one U+FFFD and the "b"
    // behind them survives. The literals break before each "b" because a hex escape would take it
    // in as a further digit.
    EXPECT_EQ(text.text,
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
}

TEST(Utf16Lossy, KeepsPairsAndReplacesUnpairedSurrogates) {
    const ForeignText paired = from_utf16_lossy(u"x\U0001F600\u00E9");
    EXPECT_TRUE(paired.valid);
    EXPECT_EQ(paired.text, "x\xF0\x9F\x98\x80\xC3\xA9");

    // The closing 0 marks the end, as the loop below passes only a pointer without a length.
    const char16_t lone_high[] = {u'a', 0xD800, u'b', 0};
    const char16_t lone_low_at_end[] = {u'a', 0xDC00, 0};
    // Both halves are there, but a low one cannot open a pair and nothing follows the high one.
    const char16_t reversed_pair[] = {0xDC00, 0xD800, 0};
    for (const char16_t* units : {lone_high, lone_low_at_end, reversed_pair}) {
        const ForeignText text = from_utf16_lossy(units);
        EXPECT_FALSE(text.valid);
        EXPECT_NE(text.text.find("\xEF\xBF\xBD"), std::string::npos);
    }
    // A piece of a longer text that ends on a high surrogate: the low half
    // past its end is not its to read.
    const std::u16string whole = u"a\U0001F600";
    // The substr is taken on a view, so nothing is copied and DE00 still lies in memory right
    // behind the piece 0061 D83D. Cutting the string itself would lose that neighbour and with it
    // the point of the check.
    const ForeignText piece = from_utf16_lossy(std::u16string_view(whole).substr(0, 2));
    EXPECT_FALSE(piece.valid);
    EXPECT_EQ(piece.text, "a\xEF\xBF\xBD");
}

TEST(Utf16Lossy, ConvertsTheCharactersAtEveryEdgeOfTheSurrogateRange) {
    struct Case {
        const char* name;
        // A pair holds the code point less 10000, ten bits in each half: 1F3FF leaves F3FF, whose
        // upper bits 3C give D83C and whose lower bits 3FF give DFFF.
        std::u16string units;
        std::string utf8;
    };
    const Case cases[] = {
        {"U+D7FF, the last before the surrogates", {0xD7FF}, "\xED\x9F\xBF"},
        {"U+E000, the first after them", {0xE000}, "\xEE\x80\x80"},
        {"U+10000, the lowest pair", {0xD800, 0xDC00}, "\xF0\x90\x80\x80"},
        {"U+1F3FF, a low half of DFFF", {0xD83C, 0xDFFF}, "\xF0\x9F\x8F\xBF"},
        {"U+10FFFF, the highest pair", {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
        {"a skin-toned sign in a path", u"D:\\\U0001F44D\U0001F3FF",
         "D:\\\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ForeignText text = from_utf16_lossy(c.units);
        EXPECT_TRUE(text.valid);
        EXPECT_EQ(text.text, c.utf8);
        // The way back can be exact only because these rows are well-formed; a replaced unit would
        // return as FFFD.
        EXPECT_EQ(to_utf16(c.utf8), c.units);
    }
}

TEST(Utf16, RoundTripsThroughUtf8) {
    // Mixes characters of one, two, three and four bytes. Those written directly match only if the
    // compiler reads the source, and encodes narrow literals, as UTF-8.
    const std::string original = "C:\\数据\\é\xF0\x9F\x98\x80";
    const std::u16string units = to_utf16(original);
    EXPECT_EQ(units, u"C:\\数据\\é\U0001F600");
    EXPECT_EQ(from_utf16_lossy(units).text, original);
}

// The expected length is the smaller of the limit and the text's size, less one if the cut would
// part a pair. With limit 4, "abc" and a pair put the high half at index 3 and the low half at 4,
// so 3 units remain; after "ab" the pair ends at index 3 and all 4 stay.
TEST(Utf16Chunk, NeverEndsBetweenTheHalvesOfAPair) {
    const char16_t high = 0xD83D;  // U+1F600 is D83D DE00
    const char16_t low = 0xDE00;
    struct Case {
        const char* name;
        std::u16string units;
        // Counted in UTF-16 units, not characters, as is the length below.
        std::size_t limit;
        std::size_t length;
    };
    const Case cases[] = {
        {"fits", u"abc", 4, 3},
        {"fits exactly", u"abcd", 4, 4},
        {"empty", u"", 4, 0},
        {"plain cut", u"abcdef", 4, 4},
        {"pair straddles the cut", std::u16string(u"abc") + high + low + u"d", 4, 3},
        {"pair ends at the cut", std::u16string(u"ab") + high + low + u"d", 4, 4},
        {"pair starts after the cut", std::u16string(u"abcd") + high + low, 4, 4},
        {"pair fits as the whole text", std::u16string(u"abc") + high + low, 5, 5},
        {"only pairs, odd limit", std::u16string{high, low, high, low}, 3, 2},
        // A lone high half keeps nothing together; a lone low half after the
        // cut belongs to nothing before it.
        {"unpaired high at the cut", std::u16string(u"abc") + high + u"d", 4, 4},
        {"unpaired low after the cut", std::u16string(u"abcd") + low, 4, 4},
        {"the console's limit", std::u16string(8191, u'x') + high + low, 8192, 8191},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf16_chunk_length(c.units, c.limit), c.length) << c.name;
    }
}

TEST(Utf16Chunk, CuttingRepeatedlyKeepsEveryCharacterWhole) {
    // Characters of one and two units in a row, cut at every limit: the
    // pieces rebuild the text and none of them holds a broken pair.
    std::u16string text;
    // The units repeat as high, low, single, single, so cuts meet the pairs at different places.
    // Limit 3 first takes a pair and a single, then a single and a pair, then only two singles,
    // because the third unit would be a high half.
    for (int i = 0; i < 40; ++i) text += (i % 3 == 0) ? u"\U0001F600" : u"\u00E9";
    // Starts at 2, the room one pair needs: at 1 no piece could both move forward and keep a pair
    // whole.
    for (std::size_t limit = 2; limit < 12; ++limit) {
        std::u16string_view rest = text;
        std::u16string rebuilt;
        while (!rest.empty()) {
            const std::size_t length = utf16_chunk_length(rest, limit);
            // An ASSERT, because a length of zero would take nothing off rest and the loop would
            // not end.
            ASSERT_GT(length, 0u) << limit;
            ASSERT_LE(length, limit) << limit;
            const std::u16string_view piece = rest.substr(0, length);
            EXPECT_TRUE(from_utf16_lossy(piece).valid) << "limit " << limit;
            rebuilt += piece;
            rest.remove_prefix(length);
        }
        EXPECT_EQ(rebuilt, text) << limit;
    }
}

}  // namespace
}  // namespace tovel_mira::utf
