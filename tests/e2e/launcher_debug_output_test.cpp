// The launcher's debugger output, as a debugger would see it: the outcome of
// the service library's load (why it failed, or which file was loaded) and
// every log line, plain; while standard error stays exactly what it was
// without it. Windows only, run under Wine: Wine's debug channel for
// OutputDebugString ("warn+seh") shows each string, and the script
// with_wine_debug_log.sh sends Wine's debug output to a file of its own and
// names it in TOVEL_MIRA_TEST_WINE_DEBUG_LOG. The launcher's standard error
// is a separate stream, captured by the harness as always.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/launcher_harness.h"
#include "e2e/wine_debug_log.h"
#include "support/capture_file.h"
#include "support/windows_error_text.h"

namespace tovel_mira::test {
namespace {

namespace fs = std::filesystem;

std::string os_record(std::uint32_t code) {
    return "Os { code: " + std::to_string(code) + ", kind: Uncategorized, message: \"" +
           windows_error_text(code) + "\" }";
}

std::string not_loaded_line(std::uint32_t code) {
    return "tovel_mira.dll not loaded: " + os_record(code) + "\n";
}

class LauncherDebugOutput : public WineDebugLogE2e {
protected:
    // Starts the launcher with the debug channel on, after what earlier
    // launchers left in the log.
    std::optional<ChildProcess> start_listened(Launch launch) {
        launch.environment.push_back({u"WINEDEBUG", std::u16string(debug_channel)});
        log_start_ = read_capture(log_).size();
        return start(launch);
    }

    // The strings of the latest launcher so far. The launchers run one at
    // a time and the test program's own channels are off, so the log holds
    // nothing else after the mark.
    std::vector<DebugString> debug_strings() {
        return debug_strings_in(read_capture(log_).substr(log_start_));
    }

    // Waits until the launcher has given `expected.size()` strings, then a
    // while longer for any it should not give, and compares.
    void expect_debug_strings(ChildProcess& child, const std::vector<std::string>& expected) {
        wait_until(child, [&] { return debug_strings().size() >= expected.size(); });
        EXPECT_EQ(child.wait_for_exit(still_running_for), std::nullopt) << "the launcher ended";
        const std::vector<DebugString> strings = debug_strings();
        ASSERT_EQ(strings.size(), expected.size()) << "Wine's debug output:\n"
                                                   << read_capture(log_).substr(log_start_);
        for (std::size_t i = 0; i < strings.size(); ++i) {
            if (strings[i].shortened) {
                EXPECT_EQ(expected[i].substr(0, strings[i].text.size()), strings[i].text)
                    << "(shortened by Wine)";
            } else {
                EXPECT_EQ(strings[i].text, expected[i]);
            }
        }
    }

    std::size_t log_start_ = 0;
};

TEST_F(LauncherDebugOutput, ALoadThatFailsSaysWhyThenTheFailureLineFollows) {
    struct Case {
        const char* scenario;
        std::uint32_t code;
    };
    const Case cases[] = {
        {"missing", 126},  // ERROR_MOD_NOT_FOUND
        {"foreign", 193},  // ERROR_BAD_EXE_FORMAT: a DLL of the other architecture
        {"refuse", 1114},  // ERROR_DLL_INIT_FAILED: DllMain returned FALSE
    };
    bool foreign_staged = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        if (!fs::exists(scenario_directory(c.scenario))) {
            // Only the foreign library depends on a compiler that may be missing.
            ASSERT_EQ(std::string_view(c.scenario), "foreign") << "scenario not staged";
            foreign_staged = false;
            continue;
        }
        auto child = start_listened({.scenario = c.scenario});
        ASSERT_TRUE(child);
        expect_debug_strings(*child, {not_loaded_line(c.code), missing_library_line()});
        // Standard error as without the debugger output: the failure line
        // alone, without the cause.
        EXPECT_EQ(child->captured_error(), missing_library_line());
        EXPECT_EQ(child->captured_output(), "");
        EXPECT_FALSE(fs::exists(record_path())) << "a library that did not load was called";
    }
    if (!foreign_staged) {
        GTEST_SKIP()
            << "no library of the other architecture was staged (its mingw-w64 gcc is missing): "
               "its case did not run";
    }
}

TEST_F(LauncherDebugOutput, ALoadedLibraryIsNamedByItsFullPath) {
    // Called and silent on standard error; or, without the export, the
    // entry-point failure line after the path.
    struct Case {
        const char* scenario;
        std::vector<std::string> strings;
        std::string error;
        bool called;
    };
    const Case cases[] = {
        {"recorder", {loaded_line("recorder")}, "", true},
        {"noexport",
         {loaded_line("noexport"), missing_export_line()},
         missing_export_line(),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        auto child = start_listened({.scenario = c.scenario});
        ASSERT_TRUE(child);
        if (c.called) {
            ASSERT_TRUE(wait_for_record()) << "start_service was not called";
        }
        expect_debug_strings(*child, c.strings);
        EXPECT_EQ(child->captured_error(), c.error);
        EXPECT_EQ(child->captured_output(), "");
    }
}

TEST_F(LauncherDebugOutput, TheLinesArrivePlainWhateverBecomesOfStandardError) {
    const std::string esc = "\x1b";
    struct Case {
        const char* name;
        StreamSetup error;
        std::string captured;
    };
    const Case cases[] = {
        {"no standard error", StreamSetup::Absent, ""},
        {"a pipe whose reader has gone", StreamSetup::BrokenPipe, ""},
        // The write to standard error never returns: the debugger output
        // has the line already.
        {"a full pipe nobody reads", StreamSetup::FullPipe, ""},
        {"a terminal pipe, coloured", StreamSetup::TerminalPipe,
         esc + "[1;38;5;196mERROR" + esc + "[0m [tovel_mira] " + esc +
             "[1;38;5;196mstart_service error: \"Tovel mira library not found\"" + esc + "[0m\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = start_listened(
            {.scenario = "missing", .output = StreamSetup::Absent, .error = c.error});
        ASSERT_TRUE(child);
        expect_debug_strings(*child, {not_loaded_line(126), missing_library_line()});
        EXPECT_EQ(child->captured_error(), c.captured);
    }
}

TEST_F(LauncherDebugOutput, TheLogFilterDecidesForTheLinesButNotForTheCause) {
    struct Case {
        const char* name;
        std::vector<EnvironmentChange> environment;
        bool line;
    };
    const Case cases[] = {
        {"TOVEL_MIRA_LOG=off", {{u"TOVEL_MIRA_LOG", u"off"}}, false},
        {"TOVEL_MIRA_LOG=tovel_mira=off,info",
         {{u"TOVEL_MIRA_LOG", u"tovel_mira=off,info"}},
         false},
        {"TOVEL_MIRA_LOG=info/start_service", {{u"TOVEL_MIRA_LOG", u"info/start_service"}}, true},
        // A palette that does not parse leaves the launcher without logging.
        {"TOVEL_MIRA_LOG_PALETTE=x", {{u"TOVEL_MIRA_LOG_PALETTE", u"x"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = start_listened({.scenario = "missing", .environment = c.environment});
        ASSERT_TRUE(child);
        std::vector<std::string> expected = {not_loaded_line(126)};
        if (c.line) expected.push_back(missing_library_line());
        expect_debug_strings(*child, expected);
        EXPECT_EQ(child->captured_error(), c.line ? missing_library_line() : "");
    }
}

// The service's records, logged through the launcher, reach the debugger
// output only when there is no standard error to take them.
TEST_F(LauncherDebugOutput, TheServicesLinesArriveOnlyWithoutStandardError) {
    const std::vector<std::string> lines = {
        "ERROR [my_service] cannot open the store\n", "INFO [my_service] heartbeat 1\n",
        "DEBUG [tovelMira::worker] debug of a tovelMira target\n", "INFO [<unnamed>] no target\n",
        "WARN [other] warning elsewhere\n"};
    struct Case {
        const char* name;
        StreamSetup error;
        bool copied;
    };
    const Case cases[] = {
        {"no standard error", StreamSetup::Absent, true},
        {"standard error a file", StreamSetup::Capture, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = start_listened(
            {.scenario = "host_log", .output = StreamSetup::Absent, .error = c.error});
        ASSERT_TRUE(child);
        std::vector<std::string> expected = {loaded_line("host_log")};
        if (c.copied) expected.insert(expected.end(), lines.begin(), lines.end());
        expect_debug_strings(*child, expected);
    }
}

}  // namespace
}  // namespace tovel_mira::test
