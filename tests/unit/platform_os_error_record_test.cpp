#include "platform/os_error_record.h"

#include <gtest/gtest.h>

#include "common/quoted_text.h"

namespace tovel_mira::platform {
namespace {

struct RecordCase {
    std::int32_t code;
    const char* kind;
    const char* message;
    const char* expected;
};

TEST(OsErrorRecordTest, WritesCodeKindAndQuotedMessage) {
    const RecordCase cases[] = {
        {127, "Uncategorized", "The specified procedure could not be found.",
         R"(Os { code: 127, kind: Uncategorized, message: "The specified procedure could not be found." })"},
        {2, "NotFound", "", R"(Os { code: 2, kind: NotFound, message: "" })"},
        {-2147024891, "PermissionDenied", "say \"no\"\r\n",
         R"(Os { code: -2147024891, kind: PermissionDenied, message: "say \"no\"\r\n" })"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(os_error_record(c.code, c.kind, c.message), c.expected) << c.code;
    }
}

// An OsError's record takes its class and its message from the system. Code
// 2 is a missing file both as a Windows code and as errno.
TEST(OsErrorRecordTest, AnOsErrorCarriesTheSystemsClassAndMessage) {
    const std::string record = os_error_record(OsError{2});
    EXPECT_EQ(record,
              "Os { code: 2, kind: NotFound, message: " + quoted_text(system_error_text(2)) + " }");
    EXPECT_NE(system_error_text(2), "");
}

}  // namespace
}  // namespace tovel_mira::platform
