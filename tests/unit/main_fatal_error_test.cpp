#include <gtest/gtest.h>

#include "main/fatal_error.h"
#include "platform/crash_report.h"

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

TEST(FatalErrorReport, ACrashReportHasItsForm) {
    // The crash report of the platform layer is written where nothing may
    // be allocated, so it builds its text apart; it must still read as a
    // fatal report, with the same note and the same trace heading.
    namespace crash = platform::crash;
    const crash::ExceptionFacts facts{
        0xC0000005, crash::Access::Write, 0, 296, {"tovel_mira.dll", 0x14c0}};
    const std::string prefix = "tovel_mira: fatal error: ";
    struct Case {
        const char* name;
        bool trace;
    };
    for (const Case c : {Case{"note", false}, Case{"trace", true}}) {
        char buffer[512];
        crash::FixedText out(buffer, sizeof buffer);
        crash::append_first_line(out, facts);
        const std::string first_line(out.view());
        ASSERT_TRUE(first_line.starts_with(prefix));
        const std::string message =
            first_line.substr(prefix.size(), first_line.size() - prefix.size() - 1);
        const std::string frame = "   0: tovel_mira.dll+0x14c0\n";
        if (c.trace) {
            crash::append_trace_heading(out);
            crash::append_frame(out, 0, facts.place);
        } else {
            crash::append_note(out);
        }
        EXPECT_EQ(out.view(),
                  fatal_error_report(
                      message, c.trace ? std::optional<std::string_view>(frame) : std::nullopt))
            << c.name;
    }
}

}  // namespace
}  // namespace tovel_mira
