#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace tovel_mira::platform {
namespace {

TEST(Environment, DistinguishesAbsentFromEmptyAndKeepsUnicode) {
    const std::string name = "TOVEL_MIRA_TEST_ENVIRONMENT";
    EXPECT_FALSE(get_env(name).has_value());

    ASSERT_TRUE(set_env(name, "").ok());
    auto empty = get_env(name);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->valid);
    EXPECT_EQ(empty->text, "");

    const std::string unicode = "数据目录 é \xF0\x9F\x98\x80";
    ASSERT_TRUE(set_env(name, unicode).ok());
    auto value = get_env(name);
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(value->valid);
    EXPECT_EQ(value->text, unicode);
}

TEST(Environment, ReadsValuesLongerThanAFirstGuess) {
    const std::string name = "TOVEL_MIRA_TEST_LONG";
    // Windows caps a variable at 32767 characters; stay below that.
    std::string long_value(20000, 'x');
    long_value.back() = 'y';
    ASSERT_TRUE(set_env(name, long_value).ok());
    auto value = get_env(name);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->text.size(), long_value.size());
    EXPECT_TRUE(value->text == long_value);
}

TEST(Environment, TheCRuntimeSeesEveryChange) {
    // A library that shares the launcher's C runtime reads the environment
    // through the runtime's copy; on Windows that copy is a separate one.
    const char* const name = "TOVEL_MIRA_TEST_RUNTIME";
    for (const std::string value : {"1", "0", "full"}) {
        ASSERT_TRUE(set_env(name, value).ok()) << value;
        const char* seen = std::getenv(name);
        ASSERT_NE(seen, nullptr) << value;
        EXPECT_EQ(std::string(seen), value);
        EXPECT_EQ(get_env(name)->text, value);
    }
}

}  // namespace
}  // namespace tovel_mira::platform
