#include "common/utf.h"

#include <gtest/gtest.h>

namespace tovel_mira::utf {
namespace {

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
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.name;
}

TEST(Utf8Lossy, ReplacesEachMaximalIllFormedSubpartOnce) {
    // "a", truncated 3-byte sequence, "b", lone continuation byte.
    const ForeignText text = from_utf8_lossy("a\xE6\x95" "b\x80");
    EXPECT_FALSE(text.valid);
    EXPECT_EQ(text.text, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(Utf16Lossy, KeepsPairsAndReplacesUnpairedSurrogates) {
    const ForeignText paired = from_utf16_lossy(u"x\U0001F600\u00E9");
    EXPECT_TRUE(paired.valid);
    EXPECT_EQ(paired.text, "x\xF0\x9F\x98\x80\xC3\xA9");

    const char16_t lone_high[] = {u'a', 0xD800, u'b', 0};
    const char16_t lone_low_at_end[] = {u'a', 0xDC00, 0};
    const char16_t reversed_pair[] = {0xDC00, 0xD800, 0};
    for (const char16_t* units : {lone_high, lone_low_at_end, reversed_pair}) {
        const ForeignText text = from_utf16_lossy(units);
        EXPECT_FALSE(text.valid);
        EXPECT_NE(text.text.find("\xEF\xBF\xBD"), std::string::npos);
    }
}

TEST(Utf16, RoundTripsThroughUtf8) {
    const std::string original = "C:\\数据\\é\xF0\x9F\x98\x80";
    const std::u16string units = to_utf16(original);
    EXPECT_EQ(units, u"C:\\数据\\é\U0001F600");
    EXPECT_EQ(from_utf16_lossy(units).text, original);
}

}  // namespace
}  // namespace tovel_mira::utf
