// The system's error texts and classes, as the OS error records of the log
// lines and of the service error's log text show them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/white_space.h"
#include "platform/platform.h"
#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "platform/windows/system_call_seam.h"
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

// A stand-in for FormatMessageW that gives `message` (cut to the buffer),
// or fails with `error` when there is none. It keeps what it was asked.
struct FormatMessageScript {
    FormatMessageScript(std::optional<std::u16string> given, DWORD error_without)
        : message(std::move(given)), error(error_without) {}
    std::optional<std::u16string> message;
    DWORD error;
    DWORD flags = 0;
    const void* source = nullptr;
    DWORD message_id = 0;
    int calls = 0;
};

FormatMessageScript* format_script = nullptr;

DWORD WINAPI scripted_format_message(DWORD flags, const void* source, DWORD message_id,
                                     DWORD language, wchar_t* buffer, DWORD size, va_list*) {
    EXPECT_EQ(language, static_cast<DWORD>(LANG_SYSTEM_DEFAULT));
    ++format_script->calls;
    format_script->flags = flags;
    format_script->source = source;
    format_script->message_id = message_id;
    if (!format_script->message) {
        SetLastError(format_script->error);
        return 0;
    }
    const std::u16string& message = *format_script->message;
    const DWORD length = std::min<DWORD>(static_cast<DWORD>(message.size()), size - 1);
    std::copy_n(message.data(), length, reinterpret_cast<char16_t*>(buffer));
    buffer[length] = L'\0';
    return length;
}

TEST(SystemErrorTextTest, TheLookupsOutcomeBecomesTheText) {
    constexpr DWORD from_system = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    ASSERT_NE(ntdll, nullptr);
    struct Case {
        const char* name;
        std::int32_t code;
        std::optional<std::u16string> message;
        DWORD error;  // the lookup's, when there is no message
        std::string text;
        DWORD flags;
        const void* source;
        DWORD message_id;
    };
    const Case cases[] = {
        {"the message, its line break trimmed", 5, u"Access is denied.\r\n", 0, "Access is denied.",
         from_system, nullptr, 5},
        {"a line break inside stays", 5, u"Line one.\r\nLine two. \r\n", 0,
         "Line one.\r\nLine two.", from_system, nullptr, 5},
        {"no message", 0x0ABCDEF, std::nullopt, ERROR_MR_MID_NOT_FOUND,
         "OS Error 11259375 (FormatMessageW() returned error 317)", from_system, nullptr,
         0x0ABCDEF},
        {"the lookup fails for another reason", 5, std::nullopt, ERROR_NOT_ENOUGH_MEMORY,
         "OS Error 5 (FormatMessageW() returned error 8)", from_system, nullptr, 5},
        {"an unpaired surrogate in the message", 5, u"Access \xDC00 denied.\r\n", 0,
         "OS Error 5 (FormatMessageW() returned invalid UTF-16)", from_system, nullptr, 5},
        // An NT status value: looked up in ntdll, without its flag, and
        // shown without it.
        {"an NT status with a message", 0x10000000 + 0x0ABCDEF, u"Not here.\r\n", 0, "Not here.",
         from_system | FORMAT_MESSAGE_FROM_HMODULE, ntdll, 0x0ABCDEF},
        {"an NT status without a message", 0x10000000 + 0x0ABCDEF, std::nullopt,
         ERROR_MR_MID_NOT_FOUND, "OS Error 11259375 (FormatMessageW() returned error 317)",
         from_system | FORMAT_MESSAGE_FROM_HMODULE, ntdll, 0x0ABCDEF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormatMessageScript script(c.message, c.error);
        format_script = &script;
        EXPECT_EQ(system_error_text_through(scripted_format_message, c.code), c.text);
        EXPECT_EQ(script.calls, 1);
        EXPECT_EQ(script.flags, c.flags);
        EXPECT_EQ(script.source, c.source);
        EXPECT_EQ(script.message_id, c.message_id);
    }
    format_script = nullptr;
}

#endif

}  // namespace
}  // namespace tovel_mira::platform
