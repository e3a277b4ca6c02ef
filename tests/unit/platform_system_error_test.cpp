// The system's error texts and classes, as the OS error records of the log
// lines and of the service error's log text show them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/white_space.h"
#include "platform/platform.h"
#ifdef _WIN32
#include "support/windows_error_text.h"
#endif

namespace tovel_mira::platform {
namespace {

TEST(ErrorKindNameTest, ClassifiesCommonCodes) {
    struct Case {
        std::int32_t code;
        std::string_view kind;
    };
#ifdef _WIN32
    const Case cases[] = {
        {2, "NotFound"},       {3, "NotFound"},        {5, "PermissionDenied"},
        {8, "OutOfMemory"},    {14, "OutOfMemory"},    {109, "BrokenPipe"},
        {80, "AlreadyExists"}, {183, "AlreadyExists"}, {87, "InvalidInput"},
        {112, "StorageFull"},  {1460, "TimedOut"},     {127, "Uncategorized"},
        {0, "Uncategorized"},  {-1, "Uncategorized"},  {0x7FFFFFFF, "Uncategorized"},
    };
#else
    const Case cases[] = {
        {ENOENT, "NotFound"},     {EACCES, "PermissionDenied"}, {EPERM, "PermissionDenied"},
        {ENOMEM, "OutOfMemory"},  {EPIPE, "BrokenPipe"},        {EEXIST, "AlreadyExists"},
        {EINVAL, "InvalidInput"}, {ENOSPC, "StorageFull"},      {ETIMEDOUT, "TimedOut"},
        {127, "Uncategorized"},   {0, "Uncategorized"},         {-1, "Uncategorized"},
    };
#endif
    for (const auto& c : cases) {
        EXPECT_EQ(error_kind_name(c.code), c.kind) << c.code;
    }
}

// The system's own wording, obtained independently of the product. On
// Windows that is the same wide API in the system's language, with the
// fallback text where the system has no message: the C++ runtime's
// system_category() text is in the ANSI code page and drops the final full
// stop, and would match only on an English system.
#ifdef _WIN32
std::string expected_message(int code) {
    return test::windows_error_text(static_cast<std::uint32_t>(code));
}
// 0x0ABCDEF has no message anywhere: the fallback text on every system.
constexpr int codes[] = {2, 5, 0x0ABCDEF};
#else
std::string expected_message(int code) {
    return std::string(trim_white_space_end(std::strerror(code)));
}
constexpr int codes[] = {2, 5};
#endif

TEST(SystemErrorTextTest, IsTheSystemsMessageTrimmed) {
    for (const int code : codes) {
        const std::string text = system_error_text(code);
        const std::string expected = expected_message(code);
        ASSERT_FALSE(expected.empty()) << code;
        EXPECT_EQ(text, expected) << code;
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
