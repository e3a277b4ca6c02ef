// The launcher as a calling program sees it: a copy of the real executable,
// started with an exact argument list, environment and standard streams,
// next to a service library that reports what it received. Under the
// Windows build this program runs under Wine and starts the real
// tovel_mira.exe through CreateProcessW.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/launcher_harness.h"
#include "support/capture_file.h"

namespace tovel_mira::test {
namespace {

namespace fs = std::filesystem;

// The usage name is the file-name part of argument zero, which is the
// program's path here.
const std::string usage_name = launcher_file_name();

// ---- Command line -------------------------------------------------------

TEST_F(LauncherE2e, HelpGoesToStandardOutputWithStatusZero) {
    const std::string help = help_screen(usage_name);
    for (std::u16string_view word : {u"-h", u"--help"}) {
        SCOPED_TRACE(word.size() == 2 ? "-h" : "--help");
        auto child = start({.words = {std::u16string(word)}});
        ASSERT_TRUE(child);
        EXPECT_EQ(child->wait_for_exit(eventually), 0);
        EXPECT_EQ(child->captured_output(), help);
        EXPECT_EQ(child->captured_error(), "");
        EXPECT_FALSE(fs::exists(record_path())) << "the service library was called";
    }
}

TEST_F(LauncherE2e, CommandLineErrorsGoToStandardErrorWithStatusTwo) {
    const std::string usage_block = "\nUSAGE:\n    " + usage_name + " [OPTIONS]\n";
    const std::string closing = "\nFor more information try --help\n";
    const std::string rot_opening =
        "error: Found argument '--rot' which wasn't expected, or isn't valid in this context\n"
        "\n"
        "\tDid you mean '--root'?\n"
        "\n"
        "\tIf you tried to supply `--rot` as a value rather than a flag, use `-- --rot`\n";
    struct Case {
        const char* name;
        std::vector<std::u16string> words;
        // Any one of these is right.
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"undefined long option: suggestion, hyphen hint, either usage line",
         {u"--rot"},
         {rot_opening + usage_block + closing,
          rot_opening + "\nUSAGE:\n    " + usage_name + " --root <ROOT>\n" + closing}},
        {"word without a leading hyphen",
         {u"extra"},
         {"error: Found argument 'extra' which wasn't expected, or isn't valid in this context\n" +
          usage_block + closing}},
        {"option as the last word",
         {u"--root"},
         {"error: The argument '--root <ROOT>' requires a value but none was supplied\n" +
          closing}},
        {"unpaired surrogate in a value", {u"--root", u"D:\\\xD800"}, {invalid_unicode_report()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = start({.words = c.words});
        ASSERT_TRUE(child);
        EXPECT_EQ(child->wait_for_exit(eventually), 2);
        EXPECT_EQ(child->captured_output(), "");
        const std::string report = child->captured_error();
        EXPECT_NE(std::find(c.reports.begin(), c.reports.end(), report), c.reports.end())
            << "unexpected report:\n"
            << report << "expected:\n"
            << c.reports.front();
        EXPECT_FALSE(fs::exists(record_path())) << "the service library was called";
    }
}

#ifndef _WIN32
// What the launcher reads from its real environment, with standard error on
// a terminal. (On Windows a terminal is a console, which
// launcher_console_test.py hands the launcher through cmd on Wine's
// console.)
TEST_F(LauncherE2e, CommandLineErrorsOnATerminalAreColouredUnlessTheEnvironmentForbidsIt) {
    const std::string esc = "\x1b";
    const std::string coloured =
        esc + "[1;31merror:" + esc + "[0m The argument '" + esc + "[33m--root <ROOT>" + esc +
        "[0m' requires a value but none was supplied\n\nFor more information try " + esc +
        "[32m--help" + esc + "[0m\n";
    const std::string plain =
        "error: The argument '--root <ROOT>' requires a value but none was supplied\n\nFor more information try "
        "--help\n";
    struct Case {
        const char* name;
        std::optional<std::u16string> term;
        std::optional<std::u16string> no_color;
        std::string report;
    };
    const Case cases[] = {
        {"NO_COLOR absent", u"xterm-256color", std::nullopt, coloured},
        {"NO_COLOR and TERM absent", std::nullopt, std::nullopt, coloured},
        {"NO_COLOR empty", u"xterm-256color", u"", plain},
        {"NO_COLOR 1", u"xterm-256color", u"1", plain},
        {"TERM dumb", u"dumb", std::nullopt, plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = start({.words = {u"--root"},
                            .environment = {{u"TERM", c.term}, {u"NO_COLOR", c.no_color}},
                            .error = StreamSetup::PseudoTerminal});
        ASSERT_TRUE(child);
        EXPECT_EQ(child->wait_for_exit(eventually), 2);
        EXPECT_EQ(child->captured_error(), c.report);
        EXPECT_EQ(child->captured_output(), "");
    }
}
#endif

// ---- Service call -------------------------------------------------------

TEST_F(LauncherE2e, ServiceReceivesBothValuesAsUtf8AndTheLauncherKeepsRunning) {
    struct Case {
        const char* name;
        std::vector<std::u16string> words;
        std::string root;
        std::string version;
        // What start_service returns: the launcher ignores it whatever it is.
        std::u16string result;
    };
    const Case cases[] = {
        {"long forms, attached and separate",
         {u"--root=D:\\data", u"--version", u"2.3.1"},
         "D:\\data",
         "2.3.1",
         u"0"},
        {"defaults", {}, "C:\\", "Unknown", u"-1"},
        {"non-ASCII values",
         {u"--root", u"D:\\数据", u"--version", u"é"},
         from_u8(u8"D:\\数据"),
         from_u8(u8"é"),
         u"7"},
        {"empty values", {u"--root=", u"--version", u""}, "", "", u"0"},
        {"short option with the value attached", {u"-rD:\\x"}, "D:\\x", "Unknown", u"0"},
        {"short option with '=' and the value", {u"-r=D:\\x"}, "D:\\x", "Unknown", u"0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto child =
            start({.words = c.words, .environment = {{from_ascii(result_variable), c.result}}});
        ASSERT_TRUE(child);
        auto record = wait_for_record();
        ASSERT_TRUE(record) << "start_service was not called; stderr: " << child->captured_error();
        EXPECT_EQ(record->root, c.root);
        EXPECT_EQ(record->version, c.version);
        EXPECT_EQ(child->wait_for_exit(still_running_for), std::nullopt) << "the launcher ended";
        EXPECT_EQ(child->captured_output(), "");
        EXPECT_EQ(child->captured_error(), "");
    }
}

TEST_F(LauncherE2e, BacktraceSwitchIsSetBeforeTheServiceRunsUnlessAlreadyValid) {
    // The library may read the switch through the system or through the C
    // runtime it shares with the launcher; both must see the same value.
    const std::pair<const char*, std::optional<std::string> ServiceRecord::*> readers[] = {
        {"the system", &ServiceRecord::backtrace},
        {"the C runtime's getenv", &ServiceRecord::runtime_backtrace},
    };
    struct Case {
        const char* name;
        std::optional<std::u16string> value;
        std::string seen_inside;
    };
    const Case cases[] = {
        {"absent", std::nullopt, "1"},
        {"0", u"0", "0"},
        {"full", u"full", "full"},
        {"empty", u"", ""},
        // Natively the surrogate reaches the launcher as the byte 0xFF,
        // which is invalid UTF-8 and so just as invalid.
        {"unpaired surrogate", u"\xDC00", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = start({.environment = {{u"TOVEL_MIRA_BACKTRACE", c.value}}});
        ASSERT_TRUE(child);
        auto record = wait_for_record();
        ASSERT_TRUE(record) << "start_service was not called; stderr: " << child->captured_error();
        for (const auto& [reader, seen] : readers) {
            EXPECT_EQ((*record).*seen, c.seen_inside) << reader;
        }
    }
}

// ---- Library failures ---------------------------------------------------

TEST_F(LauncherE2e, LibraryFailureIsOneErrorLineAndTheLauncherKeepsRunning) {
    struct Case {
        const char* scenario;
        std::string line;
    };
    const Case cases[] = {
        {"missing", missing_library_line()},
        // Its initialisation refuses the load: the same as no file at all.
        {"refuse", missing_library_line()},
        {"noexport", missing_export_line()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        auto child = start({.scenario = c.scenario});
        ASSERT_TRUE(child);
        wait_until(*child, [&] { return child->captured_error().find('\n') != std::string::npos; });
        EXPECT_EQ(child->wait_for_exit(still_running_for), std::nullopt) << "the launcher ended";
        EXPECT_EQ(child->captured_error(), c.line);
        EXPECT_EQ(child->captured_output(), "");
        EXPECT_FALSE(fs::exists(record_path())) << "a refused library's entry point was called";
    }
}

#ifdef _WIN32
// Standard error the pipe of a POSIX layer's terminal emulator, with no
// console on any standard handle: the line is coloured with the palette.
TEST_F(LauncherE2e, FailureLineIsColouredOnATerminalPipe) {
    const std::string esc = "\x1b";
    struct Case {
        const char* name;
        std::optional<std::u16string> palette;
        std::string line;
    };
    const Case cases[] = {
        {"built-in palette", std::nullopt,
         esc + "[1;38;5;196mERROR" + esc + "[0m [tovel_mira] " + esc +
             "[1;38;5;196mstart_service error: \"Tovel mira library not found\"" + esc + "[0m\n"},
        {"palette b9", u"b9",
         esc + "[1;38;5;9mERROR" + esc + "[0m [tovel_mira] " + esc +
             "[1;38;5;9mstart_service error: \"Tovel mira library not found\"" + esc + "[0m\n"},
        {"plain styles", u"-;-;-;-;-", missing_library_line()},
    };
    ASSERT_EQ(cases[0].line.size(), 105u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = start({.scenario = "missing",
                            .environment = {{u"TOVEL_MIRA_LOG_PALETTE", c.palette}},
                            .output = StreamSetup::Absent,
                            .error = StreamSetup::TerminalPipe});
        ASSERT_TRUE(child);
        wait_until(*child, [&] { return child->captured_error().find('\n') != std::string::npos; });
        EXPECT_EQ(child->wait_for_exit(still_running_for), std::nullopt) << "the launcher ended";
        EXPECT_EQ(child->captured_error(), c.line);
    }
}

// The load switches critical-error dialogs off for its thread, which then
// calls start_service: the service finds the mode the thread had before, as
// every thread of a process started without one has (0).
TEST_F(LauncherE2e, TheServiceRunsWithTheThreadsErrorModeAsItWasBeforeTheLoad) {
    auto child = start({.scenario = "error_mode"});
    ASSERT_TRUE(child);
    wait_until(*child, [&] { return read_capture(record_path()).find('\n') != std::string::npos; });
    EXPECT_EQ(read_capture(record_path()), "0\n");
    EXPECT_EQ(child->captured_error(), "");
}
#endif

// ---- Without standard streams -------------------------------------------

TEST_F(LauncherE2e, RunsWithoutAnyStandardStream) {
    // The service is still called, and nothing the launcher writes to the
    // missing streams harms it.
    auto served = start({.output = StreamSetup::Absent, .error = StreamSetup::Absent});
    ASSERT_TRUE(served);
    ASSERT_TRUE(wait_for_record()) << "start_service was not called";
    EXPECT_EQ(served->wait_for_exit(still_running_for), std::nullopt) << "the launcher ended";

    // The failure line goes nowhere. Nothing signals that it was written, so
    // this waits a while before the check.
    auto failing =
        start({.scenario = "missing", .output = StreamSetup::Absent, .error = StreamSetup::Absent});
    ASSERT_TRUE(failing);
    EXPECT_EQ(failing->wait_for_exit(3s), std::nullopt) << "the launcher ended";
}

// ---- The sample service -------------------------------------------------

TEST_F(LauncherE2e, SampleServiceWritesHeartbeatsUnderItsRoot) {
    // Neither directory exists yet: the service creates both.
    const fs::path root = work_ / fs::path(u8"数据") / "service";
    auto child = start(
        {.scenario = "sample", .words = {u"--root", root.u16string(), u"--version", u"9.8.7"}});
    ASSERT_TRUE(child);
    const fs::path log = root / "heartbeat.log";
    const std::string two_beats = "heartbeat 9.8.7 1\nheartbeat 9.8.7 2\n";
    wait_until(*child, [&] { return read_capture(log).size() >= two_beats.size(); });
    EXPECT_EQ(read_capture(log).substr(0, two_beats.size()), two_beats);
    EXPECT_EQ(child->wait_for_exit(0ms), std::nullopt) << "the launcher ended";
    EXPECT_EQ(child->captured_error(), "");
}

}  // namespace
}  // namespace tovel_mira::test
