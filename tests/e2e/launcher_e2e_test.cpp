// The launcher as a calling program sees it: a copy of the real executable,
// started with an exact argument list, environment and standard streams,
// next to a service library that reports what it received. Under the
// Windows build this program runs under Wine and starts the real
// tovel_mira.exe through CreateProcessW.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/capture_file.h"
#include "support/child_process.h"
#include "support/executable_path.h"
#include "support/service_record.h"
#ifdef _WIN32
#include "support/windows_error_text.h"
#endif

namespace tovel_mira::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Generous bound for anything that merely has to happen: a process start
// under Wine can take seconds on a loaded machine.
constexpr auto eventually = 60s;
// How long a launcher that has done its work must keep running.
constexpr auto still_running_for = 1500ms;

std::string from_u8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

std::u16string from_ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

fs::path scenario_program(std::string_view scenario) {
    return executable_path().parent_path() / TOVEL_MIRA_E2E_STAGE / scenario / TOVEL_MIRA_E2E_PROGRAM;
}

// The usage name is the file-name part of argument zero, which is the
// program's path here.
const std::string usage_name = TOVEL_MIRA_E2E_PROGRAM;

std::string failure_line(std::string_view log_text) {
    return "ERROR [tovel_mira] start_service error: " + std::string(log_text) + "\n";
}

std::string missing_library_line() { return failure_line("\"Tovel mira library not found\""); }

std::string missing_export_line() {
#ifdef _WIN32
    // 127 is the code Windows gives for a missing export.
    return failure_line("GetProcAddress { source: Os { code: 127, kind: Uncategorized, message: \"" +
                        windows_error_text(127) + "\" } }");
#else
    // dlsym gives no error code.
    return failure_line("GetProcAddressUnknown");
#endif
}

// Polls until `done` holds, the child ends or the generous bound passes.
template <class Done>
void wait_until(ChildProcess& child, Done done) {
    auto deadline = std::chrono::steady_clock::now() + eventually;
    while (!done() && std::chrono::steady_clock::now() < deadline && !child.wait_for_exit(20ms)) {
    }
}

struct Launch {
    std::string scenario = "recorder";
    // The words after argument zero.
    std::vector<std::u16string> words = {};
    std::vector<EnvironmentChange> environment = {};
    StreamSetup streams = StreamSetup::capture;
};

class LauncherE2e : public ::testing::Test {
protected:
    void SetUp() override {
        std::mt19937_64 random{std::random_device{}()};
        do {
            work_ = fs::temp_directory_path() / ("tovel_mira_e2e_" + std::to_string(random()));
        } while (!fs::create_directory(work_));
    }

    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(work_, ignored);
    }

    // Where the service library of the latest launch reports.
    fs::path record_path() const { return work_ / ("record-" + std::to_string(launches_)); }

    // Starts the launcher in a known environment: logging at its built-in
    // default, no backtrace switch, the recorder told where to report.
    // nullopt, with a test failure, when it cannot be started at all.
    std::optional<ChildProcess> start(const Launch& launch) {
        ++launches_;
        fs::path program = scenario_program(launch.scenario);
        ChildOptions options;
        options.program = program;
        options.arguments.push_back(program.u16string());
        options.arguments.insert(options.arguments.end(), launch.words.begin(), launch.words.end());
        options.environment = {
            {u"TOVEL_MIRA_BACKTRACE", std::nullopt},
            {u"TOVEL_MIRA_LOG", std::nullopt},
            {u"TOVEL_MIRA_LOG_PALETTE", std::nullopt},
            {from_ascii(record_path_variable), record_path().u16string()},
            {from_ascii(result_variable), std::nullopt},
        };
        options.environment.insert(options.environment.end(), launch.environment.begin(),
                                   launch.environment.end());
        // The scenario's own directory, so that no other copy of the
        // library is found through the working directory.
        options.working_directory = program.parent_path();
        options.output = launch.streams;
        options.error = launch.streams;
        auto child = ChildProcess::start(options);
        if (!child) {
            ADD_FAILURE() << child.error();
            return std::nullopt;
        }
        return std::move(child).value();
    }

    // The record once it is complete: no part of one decodes as a whole.
    std::optional<ServiceRecord> wait_for_record() {
        auto deadline = std::chrono::steady_clock::now() + eventually;
        for (;;) {
            std::string text = read_capture(record_path());
            if (auto record = decode_record(text)) return record;
            if (std::chrono::steady_clock::now() >= deadline) {
                if (!text.empty()) ADD_FAILURE() << "malformed record: " << text;
                return std::nullopt;
            }
            std::this_thread::sleep_for(20ms);
        }
    }

    fs::path work_;
    int launches_ = 0;
};

// ---- Command line -------------------------------------------------------

TEST_F(LauncherE2e, HelpGoesToStandardOutputWithStatusZero) {
    const std::string help =
        "tovel_mira 0.1.0\n"
        "\n"
        "USAGE:\n"
        "    " + usage_name + " [OPTIONS]\n"
        "\n"
        "OPTIONS:\n"
        "    -h, --help                 Print help information\n" +
        from_u8(u8"    -r, --root <ROOT>          数据目录地址 [default: C:\\]\n") +
        from_u8(u8"    -v, --version <VERSION>    调用程序版本 [default: Unknown]\n");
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
         {"error: The argument '--root <ROOT>' requires a value but none was supplied\n" + closing}},
        {"unpaired surrogate in a value",
         {u"--root", u"D:\\\xD800"},
         {"error: Invalid UTF-8 was detected in one or more arguments\n" + usage_block + closing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = start({.words = c.words});
        ASSERT_TRUE(child);
        EXPECT_EQ(child->wait_for_exit(eventually), 2);
        EXPECT_EQ(child->captured_output(), "");
        const std::string report = child->captured_error();
        EXPECT_NE(std::find(c.reports.begin(), c.reports.end(), report), c.reports.end())
            << "unexpected report:\n" << report << "expected:\n" << c.reports.front();
        EXPECT_FALSE(fs::exists(record_path())) << "the service library was called";
    }
}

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
         {u"--root=D:\\data", u"--version", u"2.3.1"}, "D:\\data", "2.3.1", u"0"},
        {"defaults", {}, "C:\\", "Unknown", u"-1"},
        {"non-ASCII values", {u"--root", u"D:\\数据", u"--version", u"é"},
         from_u8(u8"D:\\数据"), from_u8(u8"é"), u"7"},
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
        EXPECT_EQ(record->backtrace, c.seen_inside);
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

// ---- Without standard streams -------------------------------------------

TEST_F(LauncherE2e, RunsWithoutAnyStandardStream) {
    // The service is still called, and nothing the launcher writes to the
    // missing streams harms it.
    auto served = start({.streams = StreamSetup::absent});
    ASSERT_TRUE(served);
    ASSERT_TRUE(wait_for_record()) << "start_service was not called";
    EXPECT_EQ(served->wait_for_exit(still_running_for), std::nullopt) << "the launcher ended";

    // The failure line goes nowhere. Nothing signals that it was written, so
    // this waits a while before the check.
    auto failing = start({.scenario = "missing", .streams = StreamSetup::absent});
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
