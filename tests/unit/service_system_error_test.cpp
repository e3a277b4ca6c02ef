// The platform's error texts and classes, as the service error's log text
// uses them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/white_space.h"
#include "platform/platform.h"

namespace tovel_mira::platform {
namespace {

TEST(ErrorKindNameTest, ClassifiesCommonCodes) {
    struct Case {
        std::int32_t code;
        std::string_view kind;
    };
#ifdef _WIN32
    const Case cases[] = {
        {2, "NotFound"},           {3, "NotFound"},          {5, "PermissionDenied"},
        {8, "OutOfMemory"},        {14, "OutOfMemory"},      {109, "BrokenPipe"},
        {80, "AlreadyExists"},     {183, "AlreadyExists"},   {87, "InvalidInput"},
        {112, "StorageFull"},      {1460, "TimedOut"},       {127, "Uncategorized"},
        {0, "Uncategorized"},      {-1, "Uncategorized"},    {0x7FFFFFFF, "Uncategorized"},
    };
#else
    const Case cases[] = {
        {ENOENT, "NotFound"},      {EACCES, "PermissionDenied"}, {EPERM, "PermissionDenied"},
        {ENOMEM, "OutOfMemory"},   {EPIPE, "BrokenPipe"},        {EEXIST, "AlreadyExists"},
        {EINVAL, "InvalidInput"},  {ENOSPC, "StorageFull"},      {ETIMEDOUT, "TimedOut"},
        {127, "Uncategorized"},    {0, "Uncategorized"},         {-1, "Uncategorized"},
    };
#endif
    for (const auto& c : cases) {
        EXPECT_EQ(error_kind_name(c.code), c.kind) << c.code;
    }
}

// The system's own wording, as the C++ runtime obtains it independently:
// on Windows it asks FormatMessage too but drops the final full stop along
// with the line break, so the period is allowed back in the comparison.
#ifdef _WIN32
std::string runtime_message(int code) { return std::system_category().message(code); }
constexpr std::string_view runtime_drops = ".";
#else
std::string runtime_message(int code) { return std::strerror(code); }
constexpr std::string_view runtime_drops = "";
#endif

TEST(SystemErrorTextTest, IsTheSystemsMessageTrimmed) {
    for (const int code : {2, 5}) {
        const std::string text = system_error_text(code);
        const std::string expected(trim_white_space_end(runtime_message(code)));
        ASSERT_FALSE(expected.empty()) << code;
        EXPECT_TRUE(text == expected || text == expected + std::string(runtime_drops))
            << code << ": " << text << " / " << expected;
        EXPECT_EQ(text, trim_white_space_end(text)) << code;
    }
}

TEST(SystemErrorTextTest, DiffersBetweenCodes) {
    EXPECT_NE(system_error_text(2), system_error_text(5));
}

#ifdef _WIN32

TEST(SystemErrorTextTest, CodeWithoutMessageSaysWhy) {
    const std::string text = system_error_text(0x0ABCDEF);
    const std::string prefix = "OS Error 11259375 (FormatMessageW() returned error ";
    EXPECT_EQ(text.substr(0, prefix.size()), prefix) << text;
    EXPECT_EQ(text.back(), ')') << text;
}

// Codes flagged as NT status values are looked up in ntdll, without the
// flag; the fallback text shows the code that was looked up.
TEST(SystemErrorTextTest, NtStatusFlagIsClearedForTheLookup) {
    const std::string text = system_error_text(0x10000000 + 0x0ABCDEF);
    const std::string prefix = "OS Error 11259375 (FormatMessageW() returned error ";
    EXPECT_EQ(text.substr(0, prefix.size()), prefix) << text;
}

#endif

}  // namespace
}  // namespace tovel_mira::platform
