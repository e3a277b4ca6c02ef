#include "service/service_error.h"

#include <gtest/gtest.h>

#include "common/quoted_text.h"
#include "platform/platform.h"

namespace tovel_mira::service {
namespace {

TEST(ServiceErrorLogTextTest, FixedForms) {
    struct Case {
        ServiceError error;
        std::string expected;
    };
    const Case cases[] = {
        {LibraryNotFound{}, R"("Tovel mira library not found")"},
        {EntryPointNotFound{std::nullopt}, "GetProcAddressUnknown"},
        {ArgumentContainsNul{2, std::string("ab\0c", 4)}, "NulError(2, [97, 98, 0, 99])"},
        {ArgumentContainsNul{0, std::string("\0", 1)}, "NulError(0, [0])"},
        // Bytes are unsigned, whatever the signedness of char.
        {ArgumentContainsNul{1, std::string("\xff\0\x80", 3)}, "NulError(1, [255, 0, 128])"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(log_text(c.error), c.expected);
    }
}

// The message is the system's, so only its placement is fixed here; the
// kind comes from the classification (2 is "file not found" both as a
// Windows code and as errno).
TEST(ServiceErrorLogTextTest, EntryPointWithCodeCarriesTheOsRecord) {
    struct Case {
        std::int32_t code;
        const char* kind;
    };
    const Case cases[] = {{127, "Uncategorized"}, {2, "NotFound"}};
    for (const auto& c : cases) {
        const std::string expected =
            "GetProcAddress { source: Os { code: " + std::to_string(c.code) + ", kind: " + c.kind +
            ", message: " + quoted_text(platform::system_error_text(c.code)) + " } }";
        EXPECT_EQ(log_text(EntryPointNotFound{c.code}), expected);
    }
}

TEST(ServiceErrorLogTextTest, IsOneLine) {
    const std::string text = log_text(EntryPointNotFound{127});
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos) << text;
}

}  // namespace
}  // namespace tovel_mira::service
