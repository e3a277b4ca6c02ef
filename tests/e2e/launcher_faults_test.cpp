// The launcher against a hostile world: standard streams that refuse every
// write, service libraries that misbehave or do not fit, and inputs at the
// edges of what a command line and an environment can carry. In each case
// nothing the launcher owes may be lost or mis-reported, and a launcher that
// should go on running must still be running.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/launcher_harness.h"
#include "support/capture_file.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace tovel_mira::test {
namespace {

namespace fs = std::filesystem;

// The standard streams that take no text, each in its own way.
std::vector<StreamSetup> refusing_streams() {
    return {
        StreamSetup::Absent,
        StreamSetup::BrokenPipe,
#ifndef _WIN32
        StreamSetup::FullDevice,
#endif
    };
}

const char* describe(StreamSetup setup) {
    switch (setup) {
        case StreamSetup::Capture: return "captured";
        case StreamSetup::Absent: return "absent";
        case StreamSetup::BrokenPipe: return "a pipe whose reader has gone";
        case StreamSetup::FullDevice: return "a full device";
        case StreamSetup::TerminalPipe: return "a terminal pipe";
        case StreamSetup::FullPipe: return "a full pipe nobody reads";
        case StreamSetup::PseudoTerminal: return "a pseudo-terminal";
    }
    return "?";
}

// `count` copies of `piece`.
std::u16string repeated(std::u16string_view piece, std::size_t count) {
    std::u16string text;
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

// "tovel_mira=off" followed by so many rules for other modules that the
// whole is some 30,000 characters long.
std::u16string huge_rule_list() {
    std::u16string text = u"tovel_mira=off";
    for (int i = 0; text.size() < 30000; ++i)
        text += u",module" + from_ascii(std::to_string(i)) + u"=debug";
    return text;
}

// A launcher started by a case of a table, and what it owes.
struct Started {
    std::string name;
    std::optional<ChildProcess> child;
    // Where its library reports.
    fs::path record;
    // Its library marks its load, just before the failure record.
    bool announced;
    bool owes_line;
};

class LauncherFaults : public LauncherE2e {
protected:
    Started start_case(std::string name, const Launch& launch, bool owes_line) {
        auto child = start(launch);
        const bool announced = !launch.directory && launch.scenario == "announce";
        return {std::move(name), std::move(child), record_path(), announced, owes_line};
    }

    // Gives launchers that go on running every chance to write what they
    // owe, then expects them still to run. A row is settled once its line
    // is there, or once its launcher can write no more: it has ended, or it
    // idles. A row that owes nothing is settled by the announcing library's
    // mark, after which the line would follow within moments, or at once
    // elsewhere; a fixed while follows for all. The launchers run side by
    // side and share one bound, so a broken build costs one bound per table
    // and not one per row, and the rows still waiting at its end are named.
    static void expect_still_running(std::vector<Started>& started) {
        const auto deadline = std::chrono::steady_clock::now() + eventually;
        std::vector<Started*> waiting;
        for (Started& s : started) {
            if (s.child) waiting.push_back(&s);
        }
        for (;;) {
            std::erase_if(waiting, [](Started* s) { return settled(*s); });
            if (waiting.empty() || std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(20ms);
        }
        for (const Started* s : waiting) {
            ADD_FAILURE() << s->name << ": still waiting for "
                          << (s->owes_line ? "its line" : "the library's mark") << " after "
                          << eventually.count() << " s";
        }
        std::this_thread::sleep_for(still_running_for);
        for (Started& s : started) {
            if (!s.child) continue;
            EXPECT_EQ(s.child->wait_for_exit(0ms), std::nullopt)
                << s.name << ": the launcher ended";
        }
    }

    // The status of a launcher that should end by itself, once it has; or
    // nullopt as soon as it idles instead, without waiting out the bound.
    static std::optional<int> status_once_done(ChildProcess& child) {
        wait_until(child, [&] { return launcher_is_done(child); });
        return child.wait_for_exit(0ms);
    }

    static bool settled(Started& s) {
        ChildProcess& child = *s.child;
        if (s.owes_line ? child.captured_error().find('\n') != std::string::npos
                        : !s.announced || !read_capture(s.record).empty()) {
            return true;
        }
        return launcher_is_done(child);
    }
};

// ---- Standard streams that refuse the text ------------------------------

// The two ways to reach the failure line: no library at all, and a library
// that loads (and says so) but lacks the entry point.
struct Scenario {
    const char* name;
    std::string line;
};

std::vector<Scenario> failure_scenarios() {
    return {
        {"missing", missing_library_line()},
        {"announce", missing_export_line()},
    };
}

TEST_F(LauncherFaults, AFailureLineThatCannotBeWrittenDoesNotStopTheLauncher) {
    // The line is attempted, fails, and so do both reports of that failure;
    // natively a reader that has gone raises SIGPIPE, which must not end
    // the launcher. The captured case shows what the others lose.
    const std::vector<Scenario> scenarios = failure_scenarios();
    std::vector<StreamSetup> errors = refusing_streams();
    errors.push_back(StreamSetup::Capture);
    std::vector<Started> started;
    std::vector<std::string> expected_errors;
    for (const Scenario& scenario : scenarios) {
        for (StreamSetup error : errors) {
            const bool captured = error == StreamSetup::Capture;
            started.push_back(
                start_case(std::string(scenario.name) + ", standard error " + describe(error),
                           {.scenario = scenario.name, .error = error}, captured));
            expected_errors.push_back(captured ? scenario.line : "");
        }
    }
    expect_still_running(started);
    for (std::size_t i = 0; i < started.size(); ++i) {
        SCOPED_TRACE(started[i].name);
        ASSERT_TRUE(started[i].child);
        EXPECT_EQ(started[i].child->captured_error(), expected_errors[i]);
        EXPECT_EQ(started[i].child->captured_output(), "");
    }
}

TEST_F(LauncherFaults, HelpAndErrorReportsKeepTheirStatusWhenTheirStreamRefusesThem) {
    struct Case {
        const char* word;
        bool to_output;
        int status;
    };
    const Case cases[] = {
        {"--help", true, 0},
        {"--bogus", false, 2},
    };
    for (const Case& c : cases) {
        for (StreamSetup refusing : refusing_streams()) {
            SCOPED_TRACE(std::string(c.word) + ", its stream " + describe(refusing));
            auto child = start({.words = {from_ascii(c.word)},
                                .output = c.to_output ? refusing : StreamSetup::Capture,
                                .error = c.to_output ? StreamSetup::Capture : refusing});
            ASSERT_TRUE(child);
            EXPECT_EQ(child->wait_for_exit(eventually), c.status);
            // The failure is not reported on the other stream either.
            EXPECT_EQ(c.to_output ? child->captured_error() : child->captured_output(), "");
            EXPECT_FALSE(fs::exists(record_path())) << "the service library was called";
        }
    }
}

// ---- Service libraries --------------------------------------------------

TEST_F(LauncherFaults, AServiceThatKeepsWorkingKeepsTheLauncherAliveAndSilent) {
    struct Case {
        const char* name;
        const char* scenario;
        std::vector<EnvironmentChange> environment;
    };
    const Case cases[] = {
        // Its workers report only after start_service has returned.
        {"threads that go on after start_service returned", "workers", {}},
        {"start_service that never returns",
         "recorder",
         {{from_ascii(result_variable), from_ascii(never_returns)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = start({.scenario = c.scenario,
                            .words = {u"--root", u"D:\\data", u"--version", u"4.5.6"},
                            .environment = c.environment});
        ASSERT_TRUE(child);
        auto record = wait_for_record();
        ASSERT_TRUE(record) << "the service did not report; stderr: " << child->captured_error();
        EXPECT_EQ(*record, (ServiceRecord{"D:\\data", "4.5.6", "1", "1"}));
        EXPECT_EQ(child->wait_for_exit(still_running_for), std::nullopt) << "the launcher ended";
        EXPECT_EQ(child->captured_output(), "");
        EXPECT_EQ(child->captured_error(), "");
    }
}

TEST_F(LauncherFaults, ALibraryThatCannotBeLoadedIsNotFound) {
    // However the load fails, it is reported as no library at all, and the
    // launcher goes on running.
    struct Case {
        const char* scenario;
        const char* what;
    };
    const Case cases[] = {
        // Windows: a DLL of the other architecture (x86-64 for the 32-bit
        // launcher, x86 for the 64-bit one) with a proper start_service;
        // natively a 32-bit ELF library.
        {"foreign", "a library of another architecture"},
        // Its start_service calls a function that nothing defines. Bound
        // lazily, it would load and then end the process at the call.
        {"unresolved", "a library with a function reference that nothing defines"},
    };
    std::vector<Started> started;
    bool foreign_missing = false;
    for (const Case& c : cases) {
        if (!fs::exists(scenario_directory(c.scenario))) {
            foreign_missing = true;
            continue;
        }
        started.push_back(start_case(c.what, {.scenario = c.scenario}, true));
    }
    expect_still_running(started);
    for (const Started& s : started) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(s.child);
        EXPECT_EQ(s.child->captured_error(), missing_library_line());
        EXPECT_EQ(s.child->captured_output(), "");
    }
    if (foreign_missing) {
        GTEST_SKIP() << "no library of another architecture was staged: on Windows install the "
                        "other architecture's mingw-w64 gcc, natively the 32-bit C library "
                        "(libc6:i386)";
    }
}

#ifdef _WIN32

fs::path system_library(const wchar_t* name) {
    wchar_t directory[MAX_PATH];
    const UINT length = GetSystemDirectoryW(directory, MAX_PATH);
    return fs::path(std::wstring(directory, length)) / name;
}

TEST_F(LauncherFaults, AThirdPartyLibraryWithoutTheExportIsAnEntryPointFailure) {
    // A real system library of the launcher's own architecture (the test's
    // system directory), put in the service library's place: it loads, and
    // GetProcAddress fails with the system's own code.
#if defined(__aarch64__)
    // Debian's arm64 Wine 8 has its system libraries as Linux libraries
    // only (dll.so): the file in the system directory is a stub that Wine
    // maps in place of the library, and a copy of it is no library at all
    // ("library not found"). Windows on ARM has real ones; not tested here.
    GTEST_SKIP() << "arm64 Wine has no system library in PE form to copy";
#endif
    const fs::path directory = work_ / "third_party";
    fs::create_directory(directory);
    fs::copy_file(scenario_directory("missing") / launcher_file_name(),
                  directory / launcher_file_name());
    fs::copy_file(system_library(L"version.dll"), directory / "tovel_mira.dll");

    std::vector<Started> started;
    started.push_back(start_case("version.dll", {.directory = directory}, true));
    ASSERT_TRUE(started[0].child);
    expect_still_running(started);
    EXPECT_EQ(started[0].child->captured_error(), missing_export_line());
    EXPECT_EQ(started[0].child->captured_output(), "");
}

#endif

// ---- The launcher's own fatal path ----------------------------------------

TEST_F(LauncherFaults, AnAllocationFailureInTheLaunchersStartIsAFatalError) {
    // A copy of the launcher that refuses the first allocation of 16 KiB or
    // more, which reading this filter of 30,000 characters makes (Windows
    // holds no variable longer than 32,767): the exception that nothing
    // catches ends in the terminate handler, and so in the fatal report and
    // its status. Whether the report carries a stack trace is decided by the
    // backtrace switch as the process has it then.
    if (!fs::exists(scenario_directory("refused_allocation"))) {
        GTEST_SKIP() << "no launcher that refuses an allocation was built: no program may replace "
                        "operator new under the thread sanitizer";
    }
    const std::u16string long_filter = u"info" + repeated(u" ", 30000);
    const std::string first_line =
        "tovel_mira: fatal error: terminate called (an exception or an internal error was not "
        "handled)\n";
    struct Case {
        const char* name = nullptr;
        std::optional<std::u16string> backtrace;
        bool stack = false;
    };
    const Case cases[] = {
        // The launcher sets an absent switch to "1" before it reads the filter.
        {"switch absent", std::nullopt, true},
        {"switch 1", u"1", true},
        // Any other value is the caller's, kept, and asks for no trace.
        {"switch 0", u"0", false},
        {"switch full", u"full", false},
        {"switch empty", u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<EnvironmentChange> environment = {{u"TOVEL_MIRA_LOG", long_filter}};
        if (c.backtrace) environment.push_back({u"TOVEL_MIRA_BACKTRACE", *c.backtrace});
        auto child = start({.scenario = "refused_allocation", .environment = environment});
        ASSERT_TRUE(child);
        EXPECT_EQ(status_once_done(*child), 70);
        const std::string error = child->captured_error();
        EXPECT_TRUE(error.starts_with(first_line)) << error;
        const std::string rest = error.substr(std::min(first_line.size(), error.size()));
        if (c.stack) {
            // At least one frame, each numbered and placed.
            static const std::regex trace("stack backtrace:\n( *[0-9]+: [^\n]+\n)+");
            EXPECT_TRUE(std::regex_match(rest, trace)) << error;
#ifdef _WIN32
            // Through all of the launcher's frames, which the exception has
            // crossed, up to the thread's start in kernel32.dll: on x86-64
            // both walks need the exe's unwind data.
            static const std::regex thread_start(": kernel32\\.dll\\+0x", std::regex::icase);
            EXPECT_TRUE(std::regex_search(rest, thread_start)) << error;
#endif
        } else {
            EXPECT_EQ(rest, "note: run with TOVEL_MIRA_BACKTRACE=1 for a stack trace\n");
        }
        EXPECT_EQ(child->captured_output(), "");
    }
}

// ---- Inputs at their limits ---------------------------------------------

// A value of about `units` UTF-16 units, of text that takes one to four
// bytes a character in UTF-8, blanks and backslashes included: the word
// handed to the launcher, and the bytes the service must receive.
struct LongValue {
    std::u16string word;
    std::string utf8;
};

LongValue long_value(std::size_t units) {
    struct Piece {
        std::u16string_view word;
        std::u8string_view utf8;
    };
    static constexpr Piece pieces[] = {
        {u"D:\\", u8"D:\\"},
        {u"数据", u8"数据"},
        {u" ", u8" "},
        {u"é", u8"é"},
        {u"\U0001F600", u8"\U0001F600"},
        {u"-x", u8"-x"},
    };
    LongValue value;
    for (std::size_t i = 0; value.word.size() < units; ++i) {
        const Piece& piece = pieces[i % std::size(pieces)];
        value.word += piece.word;
        value.utf8 += from_u8(piece.utf8);
    }
    return value;
}

TEST_F(LauncherFaults, LongArgumentValuesReachTheServiceIntact) {
    // Windows limits a whole command line to 32,767 characters.
    const LongValue root = long_value(20000);
    const LongValue version = long_value(12000);
    const LongValue attached = long_value(31000);
    struct Case {
        const char* name;
        std::vector<std::u16string> words;
        ServiceRecord expected;
    };
    const Case cases[] = {
        {"both values as separate words",
         {u"--root", root.word, u"--version", version.word},
         {root.utf8, version.utf8, "1", "1"}},
        {"one value attached to the short option",
         {u"-r" + attached.word},
         {attached.utf8, "Unknown", "1", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = start({.words = c.words});
        ASSERT_TRUE(child);
        auto record = wait_for_record();
        ASSERT_TRUE(record) << "start_service was not called; stderr: " << child->captured_error();
        // Not EXPECT_EQ on the records: a mismatch would print megabytes.
        EXPECT_TRUE(record->root == c.expected.root)
            << "root of " << record->root.size() << " bytes, " << c.expected.root.size()
            << " expected";
        EXPECT_TRUE(record->version == c.expected.version)
            << "version of " << record->version.size() << " bytes, " << c.expected.version.size()
            << " expected";
        EXPECT_EQ(child->wait_for_exit(still_running_for), std::nullopt) << "the launcher ended";
        EXPECT_EQ(child->captured_error(), "");
    }
}

TEST_F(LauncherFaults, TheLoggingVariablesDecideAloneWhetherTheFailureLineIsWritten) {
    constexpr auto log = u"TOVEL_MIRA_LOG";
    constexpr auto palette = u"TOVEL_MIRA_LOG_PALETTE";
    // Unicode white space of several kinds: tab, blank, no-break space.
    const std::u16string blanks = repeated(u"\t \u00A0", 5000);
    const std::u16string rules = huge_rule_list();
    struct Case {
        const char* name;
        std::vector<EnvironmentChange> environment;
        bool line;
    };
    const Case cases[] = {
        // The log filter. A variable with a problem, however small,
        // is replaced by the default as a whole, which writes the line.
        {"TOVEL_MIRA_LOG absent", {}, true},
        {"TOVEL_MIRA_LOG empty: no rules", {{log, u""}}, false},
        {"TOVEL_MIRA_LOG 'warning': a module name", {{log, u"warning"}}, false},
        {"TOVEL_MIRA_LOG with a level that does not exist",
         {{log, u"info,tovel_mira=verbose"}},
         true},
        {"pattern that the message matches", {{log, u"info/start_service"}}, true},
        {"pattern that the message does not match", {{log, u"info/nomatch"}}, false},
        {"TOVEL_MIRA_LOG of 30,000 characters", {{log, rules}}, false},
        {"TOVEL_MIRA_LOG amid 30,000 blanks", {{log, blanks + u"off" + blanks}}, false},
        {"TOVEL_MIRA_LOG of 30,000 characters with a problem at its end",
         {{log, rules + u",a=b=c"}},
         true},
        // Beyond the pattern engine's size and nesting limits: patterns
        // that do not compile, whatever they would match.
        {"pattern of 30,000 characters", {{log, u"info/" + repeated(u"x", 30000)}}, true},
        {"pattern nested 15,000 deep",
         {{log, u"info/" + repeated(u"(", 15000) + repeated(u")", 15000)}},
         true},
        {"TOVEL_MIRA_LOG with an unpaired surrogate", {{log, u"off\xD800"}}, true},
        // The palette: one that does not parse leaves the process without
        // logging, although standard error is no terminal.
        {"palette empty", {{palette, u""}}, false},
        {"palette 'x'", {{palette, u"x"}}, false},
        {"palette colour 2^32", {{palette, u"4294967296"}}, false},
        {"palette colour of 30,000 digits", {{palette, repeated(u"9", 30000)}}, false},
        {"palette amid 30,000 blanks", {{palette, blanks + u"b9" + blanks}}, true},
        {"palette with 30,000 characters after its five pieces",
         {{palette, u"-;-;-;-;-;" + repeated(u"x", 30000)}},
         true},
        // Replaced by U+FFFD, which no style accepts unless it is ignored.
        {"palette with an unpaired surrogate", {{palette, u"9\xDC00"}}, false},
        {"palette with an unpaired surrogate after its five pieces",
         {{palette, u"1;2;3;4;5;\xD800"}},
         true},
    };
    const std::vector<Scenario> scenarios = failure_scenarios();
    for (const Scenario& scenario : scenarios) {
        std::vector<Started> started;
        for (const Case& c : cases) {
            started.push_back(start_case(std::string(scenario.name) + ", " + c.name,
                                         {.scenario = scenario.name, .environment = c.environment},
                                         c.line));
        }
        expect_still_running(started);
        for (std::size_t i = 0; i < started.size(); ++i) {
            SCOPED_TRACE(started[i].name);
            ASSERT_TRUE(started[i].child);
            EXPECT_EQ(started[i].child->captured_error(), cases[i].line ? scenario.line : "");
            EXPECT_EQ(started[i].child->captured_output(), "");
        }
    }
}

TEST_F(LauncherFaults, UnpairedSurrogatesInOptionValuesAreReported) {
    const std::string report = invalid_unicode_report();
    struct Case {
        const char* name;
        std::vector<std::u16string> words;
    };
    const Case cases[] = {
        {"version as the next word", {u"--version", u"1.\xDC00"}},
        {"root attached with '='", {u"--root=D:\\\xD800x"}},
        {"version attached to the short option", {u"-v\xDBFF"}},
        {"the second of two values, two surrogates",
         {u"--root", u"ok", u"--version", u"\xD800\xD800"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = start({.words = c.words});
        ASSERT_TRUE(child);
        EXPECT_EQ(status_once_done(*child), 2);
        EXPECT_EQ(child->captured_error(), report);
        EXPECT_EQ(child->captured_output(), "");
        EXPECT_FALSE(fs::exists(record_path())) << "the service library was called";
    }
}

TEST_F(LauncherFaults, TheUsageNameIsTheFileNamePartOfArgumentZeroWhenThatIsValid) {
    struct Case {
        const char* name;
        std::u16string argument_zero;
        std::string usage_name;
    };
    const Case cases[] = {
        {"unpaired surrogate in the file name", u"C:\\bin\\tovel\xD800.exe", "tovel_mira"},
        {"unpaired surrogate in the directory only", u"C:\\bin\xDC00\\launcher.exe",
         "launcher.exe"},
        {"slashes as separators", u"C:/bin\xDC00/launcher.exe", "launcher.exe"},
        {"no directory", u"launcher.exe", "launcher.exe"},
        {"no file name", u"C:\\bin\\", "tovel_mira"},
        {"empty", u"", "tovel_mira"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = start({.argument_zero = c.argument_zero, .words = {u"-h"}});
        ASSERT_TRUE(child);
        EXPECT_EQ(child->wait_for_exit(eventually), 0);
        EXPECT_EQ(child->captured_output(), help_screen(c.usage_name));
        EXPECT_EQ(child->captured_error(), "");
    }
}

}  // namespace
}  // namespace tovel_mira::test
