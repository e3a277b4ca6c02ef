// The service library binding in a process that has no service library
// beside it.
#include <gtest/gtest.h>

#include "service/call_start_service.h"

namespace tovel_mira {
namespace {

TEST(CallStartServiceTest, MissingLibraryIsReportedOnEveryCallWithoutDetail) {
    for (int call = 0; call < 2; ++call) {
        auto result = service::call_start_service({"C:\\", "Unknown"});
        ASSERT_FALSE(result) << "call " << call;
        EXPECT_TRUE(std::holds_alternative<service::LibraryNotFound>(result.error()));
        EXPECT_EQ(service::log_text(result.error()), R"("Tovel mira library not found")");
    }
}

// A missing library fails before the values are looked at.
TEST(CallStartServiceTest, MissingLibraryComesBeforeNulCheck) {
    auto result = service::call_start_service({std::string("a\0b", 3), "v"});
    ASSERT_FALSE(result);
    EXPECT_TRUE(std::holds_alternative<service::LibraryNotFound>(result.error()));
}

}  // namespace
}  // namespace tovel_mira
