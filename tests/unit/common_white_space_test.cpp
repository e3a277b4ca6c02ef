#include "common/white_space.h"

#include <gtest/gtest.h>

namespace tovel_mira {
namespace {

TEST(WhiteSpace, TrimsEveryUnicodeWhiteSpaceButNothingElse) {
    struct Case {
        std::string_view input;
        std::string_view trimmed;
    };
    const Case cases[] = {
        {"  info  ", "info"},
        {"\t\n\r info\r\n", "info"},
        {"\u00A0info\u00A0", "info"},  // no-break space
        {"\u3000info\u2009", "info"},  // ideographic space, thin space
        {"\u200Binfo", "\u200Binfo"},  // zero width space is not White_Space
        {"a b", "a b"},                // inner space stays
        {"   ", ""},
        {"", ""},
        {"\xFF ", "\xFF"},  // ill-formed bytes are kept, not trimmed
    };
    for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.input), c.trimmed) << c.input;
}

TEST(WhiteSpace, FindsWhiteSpaceInside) {
    EXPECT_TRUE(contains_white_space("tovel mira"));
    EXPECT_TRUE(contains_white_space("tovel\u00A0mira"));
    EXPECT_FALSE(contains_white_space("tovel_mira"));
    EXPECT_FALSE(contains_white_space(""));
}

}  // namespace
}  // namespace tovel_mira
