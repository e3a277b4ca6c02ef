/*
 * Checks two small decisions around a fatal error: whether the backtrace switch still needs a
 * value, and whether the report carries a stack or a hint on how to get one.
 */
#include <gtest/gtest.h>

#include "main/backtrace_switch.h"
#include "main/fatal_error.h"

namespace tovel_mira {
namespace {

TEST(BacktraceSwitch, SetOnlyWhenAbsentOrNotValidUnicode) {
    struct Case {
        const char* name = nullptr;
        std::optional<utf::ForeignText> current;
        bool needs_setting = false;
    };
    // Any valid text counts as a choice already made, even "0" or an empty one. The flag decides,
    // not the replacement character in the text.
    const Case cases[] = {
        {"absent", std::nullopt, true},
        {"not valid unicode", utf::ForeignText{"\xEF\xBF\xBD", false}, true},
        {"zero", utf::ForeignText{"0", true}, false},
        {"full", utf::ForeignText{"full", true}, false},
        {"empty", utf::ForeignText{"", true}, false},
        {"one", utf::ForeignText{"1", true}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(backtrace_switch_needs_setting(c.current), c.needs_setting) << c.name;
}

TEST(FatalErrorReport, CarriesTheStackOnlyWhenGiven) {
    EXPECT_EQ(fatal_error_report("boom", ""),
              "tovel_mira: fatal error: boom\n"
              "note: run with TOVEL_MIRA_BACKTRACE=1 for a stack trace\n");
    // The stack text brings its own line feed; the report adds none after it.
    EXPECT_EQ(fatal_error_report("boom", "   0: tovel_mira.exe+0x1234\n"),
              "tovel_mira: fatal error: boom\n"
              "stack backtrace:\n"
              "   0: tovel_mira.exe+0x1234\n");
}

}  // namespace
}  // namespace tovel_mira
