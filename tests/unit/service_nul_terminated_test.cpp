/*
 * Checks the conversion of text to NUL-terminated byte vectors, first for a single value and then
 * for the root and version pair. A value either comes back whole with one terminator added or is
 * refused with an error holding its bytes and the index of its first NUL. The pair stops at the
 * first refused value, so one error describes one argument.
 */
#include "service/nul_terminated.h"

#include <gtest/gtest.h>

namespace tovel_mira::service {
namespace {

std::vector<char> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(NulTerminatedTest, AppendsExactlyOneNul) {
    const std::string_view values[] = {"", "C:\\", "Unknown", "\xc3\xa9t\xc3\xa9 \xe4\xb8\xad"};
    for (const auto value : values) {
        auto result = to_nul_terminated(value);
        ASSERT_TRUE(result) << value;
        auto expected = bytes_of(value);
        expected.push_back('\0');
        EXPECT_EQ(result.value(), expected) << value;
    }
}

TEST(NulTerminatedTest, ReportsFirstNulAndKeepsAllBytes) {
    struct Case {
        std::string value;
        std::uint32_t index;
    };
    // Explicit lengths keep the embedded NULs, which conversion from a plain literal would cut
    // off. In "x\0\0" the index is 1, not 2, and in "abc\0" even a final NUL is refused rather
    // than taken as the terminator.
    const Case cases[] = {
        {std::string("ab\0c", 4), 2},
        {std::string("\0", 1), 0},
        {std::string("x\0\0", 3), 1},
        {std::string("abc\0", 4), 3},
    };
    for (const auto& c : cases) {
        auto result = to_nul_terminated(c.value);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().index, c.index);
        EXPECT_EQ(result.error().bytes, c.value);
    }
}

TEST(NulTerminatedTest, ErrorReadsAsNulError) {
    auto result = to_nul_terminated(std::string("ab\0c", 4));
    ASSERT_FALSE(result);
    EXPECT_EQ(log_text(result.error()), "NulError(2, [97, 98, 0, 99])");
}

TEST(EntryPointArgumentsTest, ConvertsBothInParameterOrder) {
    auto result = to_entry_point_arguments("C:\\data", "");
    ASSERT_TRUE(result);
    // Length 8 is the seven characters of the path plus its terminator.
    EXPECT_EQ(result.value().root, bytes_of(std::string_view("C:\\data\0", 8)));
    // An empty version is accepted and becomes a lone NUL.
    EXPECT_EQ(result.value().version, std::vector<char>{'\0'});
}

TEST(EntryPointArgumentsTest, RootIsCheckedFirst) {
    struct Case {
        std::string root;
        std::string version;
        std::string reported;
    };
    // Only the first row has a NUL in both values, so it alone fixes the order.
    const Case cases[] = {
        {std::string("ab\0c", 4), std::string("x\0", 2), std::string("ab\0c", 4)},
        {std::string("ab\0c", 4), "1.0", std::string("ab\0c", 4)},
        {"C:\\", std::string("1\0", 2), std::string("1\0", 2)},
    };
    for (const auto& c : cases) {
        auto result = to_entry_point_arguments(c.root, c.version);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().bytes, c.reported);
    }
}

}  // namespace
}  // namespace tovel_mira::service
