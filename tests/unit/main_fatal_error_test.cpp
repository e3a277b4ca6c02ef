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

TEST(FatalErrorReport, CarriesTheStackOnlyWhenAskedForAndTaken) {
    struct Case {
        const char* name;
        std::optional<std::string_view> stack;
        std::string report;
    };
    const Case cases[] = {
        {"not asked for", std::nullopt,
         "tovel_mira: fatal error: boom\n"
         "note: run with TOVEL_MIRA_BACKTRACE=1 for a stack trace\n"},
        // The switch is "1" already: no advice to set it.
        {"asked for, not taken", "",
         "tovel_mira: fatal error: boom\n"
         "note: the stack trace could not be taken\n"},
        {"asked for and taken", "   0: tovel_mira.exe+0x1234\n",
         "tovel_mira: fatal error: boom\n"
         "stack backtrace:\n"
         "   0: tovel_mira.exe+0x1234\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(fatal_error_report("boom", c.stack), c.report) << c.name;
}

}  // namespace
}  // namespace tovel_mira
