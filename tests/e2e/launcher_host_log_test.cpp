// The hosted library logging through the launcher: the test service
// "host_log" logs the records of support/host_log_records.h through the
// host API, under the real launcher and its filter from the environment.

#include <string>
#include <vector>

#include "e2e/launcher_harness.h"
#include "support/capture_file.h"
#include "support/host_log_records.h"

namespace tovel_mira::test {
namespace {

// The service's report, once it has written one whose size is `size`.
std::string wait_for_report(ChildProcess& child, const std::filesystem::path& path,
                            std::size_t size) {
    wait_until(child, [&] { return read_capture(path).size() >= size; });
    return read_capture(path);
}

class HostLog : public LauncherE2e {
protected:
    std::string report_of(ChildProcess& child, std::size_t size) {
        return wait_for_report(child, record_path(), size);
    }
#ifdef _WIN32
    void expect_report_after_whole_lines();
#endif
};

const std::string esc = "\x1b";

TEST_F(HostLog, RecordsTakeTheLaunchersFilterAndLineFormat) {
    struct Case {
        const char* name;
        std::optional<std::u16string> filter;
        std::optional<std::u16string> palette;
        StreamSetup error;
        std::string answers;  // log_enabled, record by record
        std::string lines;
    };
    const std::vector<Case> cases = {
        {"default filter", std::nullopt, std::nullopt, StreamSetup::Capture, "11001011",
         "ERROR [my_service] cannot open the store\n"
         "INFO [my_service] heartbeat 1\n"
         "DEBUG [tovelMira::worker] debug of a tovelMira target\n"
         "INFO [<unnamed>] no target\n"
         "WARN [other] warning elsewhere\n"},
        {"off", u"off", std::nullopt, StreamSetup::Capture, "00000000", ""},
        {"my_service=trace", u"my_service=trace", std::nullopt, StreamSetup::Capture, "11110000",
         "ERROR [my_service] cannot open the store\n"
         "INFO [my_service] heartbeat 1\n"
         "DEBUG [my_service::net] heartbeat 2 sent\n"
         "TRACE [my_service] trace detail\n"},
        // log_enabled knows no message: the pattern is for log alone.
        {"pattern", u"debug/heartbeat", std::nullopt, StreamSetup::Capture, "11101011",
         "INFO [my_service] heartbeat 1\n"
         "DEBUG [my_service::net] heartbeat 2 sent\n"},
        {"invalid palette: no logging", std::nullopt, u"x", StreamSetup::Capture, "00000000", ""},
#ifdef _WIN32
        {"coloured", u"trace", std::nullopt, StreamSetup::TerminalPipe, "11111111",
#else
        {"coloured", u"trace", std::nullopt, StreamSetup::PseudoTerminal, "11111111",
#endif
         esc + "[1;38;5;196mERROR" + esc + "[0m [my_service] " + esc +
             "[1;38;5;196mcannot open the store" + esc + "[0m\n" +
             "INFO [my_service] heartbeat 1\n" + esc + "[38;5;27mDEBUG" + esc +
             "[0m [my_service::net] " + esc + "[38;5;27mheartbeat 2 sent" + esc + "[0m\n" + esc +
             "[38;5;8mTRACE" + esc + "[0m [my_service] " + esc + "[38;5;8mtrace detail" + esc +
             "[0m\n" + esc + "[38;5;27mDEBUG" + esc + "[0m [tovelMira::worker] " + esc +
             "[38;5;27mdebug of a tovelMira target" + esc + "[0m\n" + esc + "[38;5;8mTRACE" + esc +
             "[0m [tovelMira::worker] " + esc + "[38;5;8mtrace of a tovelMira target" + esc +
             "[0m\n" + "INFO [<unnamed>] no target\n" + esc + "[1;38;5;208mWARN" + esc +
             "[0m [other] " + esc + "[1;38;5;208mwarning elsewhere" + esc + "[0m\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = start(
            {.scenario = "host_log",
             .environment = {{u"TOVEL_MIRA_LOG", c.filter}, {u"TOVEL_MIRA_LOG_PALETTE", c.palette}},
             .error = c.error});
        ASSERT_TRUE(child);
        EXPECT_EQ(report_of(*child, host_log_records.size()), c.answers);
        // The report follows the last record, whose line is written by then.
        EXPECT_EQ(child->captured_error(), c.lines);
        EXPECT_EQ(child->wait_for_exit(0ms), std::nullopt) << "the launcher ended";
    }
}

TEST_F(HostLog, ARecordLoggedWhileTheLibraryLoadsIsWritten) {
    auto child = start(
        {.scenario = "host_log", .environment = {{from_ascii(host_log_at_load_variable), u"1"}}});
    ASSERT_TRUE(child);
    ASSERT_EQ(report_of(*child, host_log_records.size()).size(), host_log_records.size());
    const std::string error = child->captured_error();
    EXPECT_EQ(error.substr(0, error.find('\n') + 1),
              "WARN [my_service] " + std::string(host_log_at_load_message) + "\n");
}

TEST_F(HostLog, LinesOfManyThreadsArriveWholeAndInOrder) {
    auto child = start({.scenario = "host_log",
                        .environment = {{from_ascii(host_log_mode_variable), u"threads"}}});
    ASSERT_TRUE(child);
    ASSERT_EQ(report_of(*child, 4), "done");
    HostLogThreadLines read = read_host_log_thread_lines(child->captured_error(), host_log_threads);
    EXPECT_EQ(read.bad, 0) << "cut or out of order, the first:\n" << read.first_bad;
    for (int thread = 0; thread < host_log_threads; ++thread)
        EXPECT_EQ(read.lines_of[thread], host_log_thread_lines) << "thread " << thread;
}

#ifdef _WIN32
// One thread crashes while others log: the lines before the report are
// whole and in their threads' order, the report follows at the start of a
// line, whole, and nothing comes after it.
// A race by nature: three crashes, so that a report written past the lock
// shows in nearly every run.
TEST_F(HostLog, ACrashReportWaitsForTheLineBeingWrittenAndEndsTheOutput) {
#if defined(__aarch64__)
    // Debian's arm64 Wine 8 starts the debugger despite the prefix's empty
    // AeDebug one ("Unhandled page fault ... starting debugger..."), and
    // the process lives on, its threads logging, while that fails; Windows
    // (and x86 Wine) end the process once the filter hands the exception on.
    GTEST_SKIP() << "arm64 Wine does not end a crashed process at once";
#endif
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE("crash " + std::to_string(attempt));
        expect_report_after_whole_lines();
    }
}

void HostLog::expect_report_after_whole_lines() {
    auto child = start(
        {.scenario = "host_log", .environment = {{from_ascii(host_log_mode_variable), u"crash"}}});
    ASSERT_TRUE(child);
    ASSERT_NE(child->wait_for_exit(eventually), std::nullopt) << "the crash did not end it";
    const std::string error = child->captured_error();
    const std::string first_line_start = "tovel_mira: fatal error: unhandled exception 0x";
    const std::size_t report_at = error.find(first_line_start);
    ASSERT_NE(report_at, std::string::npos) << error.substr(0, 300);
    EXPECT_TRUE(report_at == 0 || error[report_at - 1] == '\n') << "the report cut a line";

    const HostLogThreadLines read =
        read_host_log_thread_lines(std::string_view(error).substr(0, report_at), host_log_threads);
    EXPECT_EQ(read.bad, 0) << "cut or out of order, the first:\n" << read.first_bad;
    // The report: its first line, then the trace, and no log line after it.
    std::string_view report = std::string_view(error).substr(report_at);
    ASSERT_TRUE(report.ends_with("\n"));
    std::size_t report_lines = 0;
    while (!report.empty()) {
        const std::string_view line = report.substr(0, report.find('\n'));
        report.remove_prefix(line.size() + 1);
        ++report_lines;
        if (report_lines == 1) continue;
        EXPECT_TRUE(line == "stack backtrace:" || line.starts_with("note: ") ||
                    (line.size() > 5 && line[4] == ':' && line[5] == ' '))
            << "not a line of the report: " << line.substr(0, 200);
    }
    EXPECT_GE(report_lines, 2u);
}
#endif

TEST_F(HostLog, UnderAHostWithoutTheApiTheLookupFindsNothingAndTheLibraryRuns) {
    auto child = start({.scenario = "host_log_without_host"});
    ASSERT_TRUE(child);
    EXPECT_EQ(report_of(*child, 7), "no host");
    EXPECT_EQ(child->captured_error(), "");
}

// The sample service logs its heartbeats as debug records.
TEST_F(HostLog, TheSampleServiceLogsItsHeartbeats) {
    const std::filesystem::path root = work_ / "sample";
    auto child = start({.scenario = "sample",
                        .words = {u"--root", root.u16string(), u"--version", u"9.8.7"},
                        .environment = {{u"TOVEL_MIRA_LOG", u"sample_service=debug"}}});
    ASSERT_TRUE(child);
    const std::string line = "DEBUG [sample_service] heartbeat 9.8.7 1\n";
    wait_until(*child, [&] { return child->captured_error().size() >= line.size(); });
    EXPECT_EQ(child->captured_error().substr(0, line.size()), line);
}

// Under a host without the API it writes its file all the same. The minimal
// launcher passes the root ".", its working directory.
TEST_F(HostLog, TheSampleServiceRunsUnderAHostWithoutTheApi) {
    const std::filesystem::path heartbeats =
        scenario_directory("sample_without_host") / "heartbeat.log";
    std::filesystem::remove(heartbeats);
    auto child = start({.scenario = "sample_without_host",
                        .environment = {{u"TOVEL_MIRA_LOG", u"sample_service=debug"}}});
    ASSERT_TRUE(child);
    const std::string beat = "heartbeat Unknown 1\n";
    wait_until(*child, [&] { return read_capture(heartbeats).size() >= beat.size(); });
    EXPECT_EQ(read_capture(heartbeats).substr(0, beat.size()), beat);
    EXPECT_EQ(child->captured_error(), "");
    child->terminate();
    std::filesystem::remove(heartbeats);
}

}  // namespace
}  // namespace tovel_mira::test
