/*
 * Checks when the backtrace switch needs a value, given what it currently holds.
 */
#include <gtest/gtest.h>

#include "main/fatal_error.h"

namespace tovel_mira {
namespace {

TEST(BacktraceSwitch, SetOnlyWhenAbsentOrNotValidUnicode) {
    struct Case {
        const char* name = nullptr;
        std::optional<utf::ForeignText> current;
        bool needs_setting = false;
    };
    // Absent and empty differ: nullopt asks for a value, while "" is kept as it is. Text flagged
    // as invalid Unicode is treated like an absent one.
    const Case cases[] = {
        {"absent", std::nullopt, true},
        {"not valid unicode", utf::ForeignText{"\xEF\xBF\xBD", false}, true},
        {"zero", utf::ForeignText{"0", true}, false},
        {"full", utf::ForeignText{"full", true}, false},
        {"empty", utf::ForeignText{"", true}, false},
        {"one", utf::ForeignText{"1", true}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(backtrace_switch_needs_setting(c.current), c.needs_setting) << c.name;
}

}  // namespace
}  // namespace tovel_mira
