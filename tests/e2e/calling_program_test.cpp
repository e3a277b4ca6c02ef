// The calling program of examples/calling_program, as a service author
// would copy it: every awkward root and version it passes reaches the
// service library byte for byte, it tells a started service from a failed
// one within its wait, and the launcher it leaves running holds no handle of
// the caller but its standard error. The values go through two command
// lines, the test's to the caller and the caller's to the launcher, so a
// quoting fault on either side shows here. Tied to its caller, the launcher
// ends when the caller does, however it ends, also when the caller itself
// runs in a job; the caller stops it by its handle, and with --outlive the
// launcher runs on.

#include <windows.h>

#include <string>
#include <vector>

#include "e2e/launcher_harness.h"
#include "support/executable_path.h"

namespace tovel_mira::test {
namespace {

std::filesystem::path calling_program() {
    return executable_path().parent_path() / L"start_launcher.exe";
}

// The caller's wait when no failure is expected: its whole length passes
// before it says "started", so it is short; a launcher that is slower to
// report still shows in the service's record or its absence.
constexpr std::chrono::seconds short_wait_length{2};
const std::u16string short_wait = from_ascii(std::to_string(short_wait_length.count()));
// The caller's wait when a failure or the launcher's end is expected: it
// ends early, when that arrives.
const std::u16string long_wait = from_ascii(std::to_string(eventually.count()));

// A write end that the caller inherits from this process, like any handle
// it was given, and that this process closes at once: once the caller has
// ended, a writer that remains is a copy that the caller let the launcher
// inherit.
class InheritanceProbe {
public:
    InheritanceProbe() {
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        if (!CreatePipe(&read_end_, &write_end_, &inheritable, 0)) {
            ADD_FAILURE() << "CreatePipe: error " << GetLastError();
        }
        SetHandleInformation(read_end_, HANDLE_FLAG_INHERIT, 0);
    }
    InheritanceProbe(const InheritanceProbe&) = delete;
    InheritanceProbe& operator=(const InheritanceProbe&) = delete;
    ~InheritanceProbe() {
        close_own_write_end();
        if (read_end_ != nullptr) CloseHandle(read_end_);
    }
    // Once the caller has started.
    void close_own_write_end() {
        if (write_end_ != nullptr) CloseHandle(write_end_);
        write_end_ = nullptr;
    }
    // Whether some process still holds a write end.
    bool writer_remains() const {
        DWORD available = 0;
        if (PeekNamedPipe(read_end_, nullptr, 0, nullptr, &available, nullptr)) return true;
        return GetLastError() != ERROR_BROKEN_PIPE;
    }

private:
    HANDLE read_end_ = nullptr;
    HANDLE write_end_ = nullptr;
};

const std::u16string outlive = u"--outlive";

// The launcher that a caller started, opened by the id it printed while the
// caller still runs: the caller holds the launcher's handle until it ends,
// so the id cannot yet belong to another process. Ended when dropped.
class LauncherHandle {
public:
    explicit LauncherHandle(ChildProcess& caller) {
        wait_until(caller,
                   [&] { return caller.captured_output().find('\n') != std::string::npos; });
        const std::string printed = caller.captured_output();
        if (printed.find('\n') == std::string::npos) {
            ADD_FAILURE() << "the caller printed no process id";
            return;
        }
        handle_ = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION,
                              FALSE, std::stoul(printed));
        if (handle_ == nullptr) ADD_FAILURE() << "OpenProcess: error " << GetLastError();
    }
    LauncherHandle(const LauncherHandle&) = delete;
    LauncherHandle& operator=(const LauncherHandle&) = delete;
    ~LauncherHandle() {
        if (handle_ == nullptr) return;
        TerminateProcess(handle_, 1);
        WaitForSingleObject(handle_, INFINITE);
        CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }
    // The launcher's status once it has ended within `bound`.
    std::optional<DWORD> status_within(std::chrono::milliseconds bound) const {
        if (handle_ == nullptr ||
            WaitForSingleObject(handle_, static_cast<DWORD>(bound.count())) != WAIT_OBJECT_0) {
            return std::nullopt;
        }
        DWORD status = 0;
        GetExitCodeProcess(handle_, &status);
        return status;
    }

private:
    HANDLE handle_ = nullptr;
};

// The launcher the caller started, by the id it printed; whether it still
// runs. A launcher still running is ended here: it is the caller's child,
// not ours.
bool end_launcher(const std::string& printed_id) {
    const DWORD id = std::stoul(printed_id);
    HANDLE launcher = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
    if (launcher == nullptr) return false;
    const bool running = WaitForSingleObject(launcher, 0) == WAIT_TIMEOUT;
    TerminateProcess(launcher, 1);
    WaitForSingleObject(launcher, INFINITE);
    CloseHandle(launcher);
    return running;
}

TEST_F(LauncherE2e, CallingProgramQuotesEveryValueSoTheServiceGetsItExactly) {
    const struct {
        const char* name;
        std::u16string root;
        std::u16string version;
        std::string expected_root;
        std::string expected_version;
    } cases[] = {
        {"spaces", u"C:\\Program Files\\My App\\data", u"1.0 beta",
         "C:\\Program Files\\My App\\data", "1.0 beta"},
        // Unquoted by the rules, "D:\" would arrive as D:".
        {"one trailing backslash", u"D:\\", u"2", "D:\\", "2"},
        {"two trailing backslashes and a space", u"D:\\my data\\\\", u"2", "D:\\my data\\\\", "2"},
        {"double quotes, backslashes before them", u"D:\\say \"hi\"\\\"", u"a\\\\\"b",
         "D:\\say \"hi\"\\\"", "a\\\\\"b"},
        {"non-ASCII, a pair of surrogates and a tab", u"D:\\数据\\é\\👍🏿\tx", u"版本 ✓",
         from_u8(u8"D:\\数据\\é\\👍🏿\tx"), from_u8(u8"版本 ✓")},
        {"empty values", u"", u"", "", ""},
        {"values that look like options", u"-x", u"--help", "-x", "--help"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = start({.words = {c.root, c.version, short_wait},
                            .through = calling_program(),
                            .through_options = {outlive}});
        ASSERT_TRUE(child);
        ASSERT_EQ(child->wait_for_exit(eventually), 0)
            << "caller failed: " << child->captured_error();
        auto record = wait_for_record();
        end_launcher(child->captured_output());
        ASSERT_TRUE(record) << "start_service was not called";
        EXPECT_EQ(record->root, c.expected_root);
        EXPECT_EQ(record->version, c.expected_version);
    }
}

TEST_F(LauncherE2e, CallingProgramTellsAStartedServiceFromEveryFailureWithinItsWait) {
    const std::string not_started = "start_launcher: the service did not start: ";
    const struct {
        const char* name;
        const char* scenario;
        std::vector<std::u16string> words;  // root, version, the caller's wait
        int status;
        std::string error;  // the caller's standard error
    } cases[] = {
        {"a good library: nothing reported, the launcher left running",
         "recorder",
         {u"C:\\data", u"1.0", short_wait},
         0,
         ""},
        {"no library",
         "missing",
         {u"C:\\data", u"1.0", long_wait},
         1,
         not_started + missing_library_line()},
        {"a library whose dependency is missing: the same line",
         "unresolved",
         {u"C:\\data", u"1.0", long_wait},
         1,
         not_started + missing_library_line()},
        {"a library without start_service",
         "noexport",
         {u"C:\\data", u"1.0", long_wait},
         1,
         not_started + missing_export_line()},
        // A Windows command line carries an unpaired surrogate, which the
        // launcher refuses as a command-line error.
        {"a command-line error: the launcher's status and whole report",
         "recorder",
         {u"D:\\\xD800", u"1.0", long_wait},
         1,
         "start_launcher: the launcher ended with status 2:\n" + invalid_unicode_report()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InheritanceProbe probe;
        auto child = start({.scenario = c.scenario,
                            .words = c.words,
                            .through = calling_program(),
                            .through_options = {outlive}});
        ASSERT_TRUE(child);
        probe.close_own_write_end();
        // The caller's own wait bounds this one.
        ASSERT_EQ(child->wait_for_exit(2 * eventually), c.status)
            << "caller's standard error: " << child->captured_error();
        EXPECT_EQ(child->captured_error(), c.error);
        EXPECT_FALSE(probe.writer_remains())
            << "the launcher inherited another handle of the caller";
        const std::string id = child->captured_output();
        ASSERT_FALSE(id.empty()) << "no process id printed";
        // A launcher that failed is ended by the caller; one that started
        // must be left running, its service called.
        const bool started = c.status == 0;
        if (started) {
            EXPECT_TRUE(wait_for_record()) << "start_service was not called";
        }
        EXPECT_EQ(end_launcher(id), started);
    }
}

// How a tied caller ends: it returns, or it is killed after or during its
// wait.
enum class CallerEnd { InputEnds, KilledWhileKeeping, KilledDuringItsWait };

TEST_F(LauncherE2e, TiedLauncherEndsWhenItsCallerEndsHoweverItEnds) {
    const struct {
        const char* name;
        std::u16string wait;
        CallerEnd end;
    } cases[] = {
        {"the caller's input ends and it returns", short_wait, CallerEnd::InputEnds},
        {"the caller is killed while it keeps the launcher", short_wait,
         CallerEnd::KilledWhileKeeping},
        {"the caller is killed during its wait", long_wait, CallerEnd::KilledDuringItsWait},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto caller = start({.words = {u"C:\\data", u"1.0", c.wait},
                             .through = calling_program(),
                             .input_pipe = true});
        ASSERT_TRUE(caller);
        LauncherHandle launcher(*caller);
        ASSERT_TRUE(wait_for_record()) << "start_service was not called";
        if (c.end == CallerEnd::KilledDuringItsWait) {
            ASSERT_FALSE(caller->wait_for_exit(0ms)) << "the caller's wait is over already";
        } else {
            // Past its wait, the caller keeps the launcher until told.
            EXPECT_FALSE(caller->wait_for_exit(still_running_for))
                << "caller's standard error: " << caller->captured_error();
            EXPECT_FALSE(launcher.status_within(0ms)) << "the launcher ended early";
        }
        if (c.end == CallerEnd::InputEnds) {
            caller->close_input();
            EXPECT_EQ(caller->wait_for_exit(eventually), 0);
            EXPECT_EQ(caller->captured_error(), "");
        } else {
            caller->terminate();
        }
        EXPECT_TRUE(launcher.status_within(eventually)) << "the launcher outlived its caller";
    }
}

// The caller that keeps the launcher learns of its end, whoever ends it: it
// stops it itself when told, or sees it ended from elsewhere (as when the
// service ends the process).
TEST_F(LauncherE2e, KeptLauncherEndsByTheCallersHandleOrIsSeenToEnd) {
    const struct {
        const char* name;
        bool told_to_stop;  // else the test ends the launcher, with status 9
        int caller_status;
        std::string error;
        DWORD launcher_status;
    } cases[] = {
        {"told to stop: it ends the launcher and reports the status", true, 0,
         "start_launcher: stopped the launcher, status 1\n", 1},
        {"the launcher ended from elsewhere: it says so and fails", false, 1,
         "start_launcher: the launcher ended with status 9\n", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto caller = start({.words = {u"C:\\data", u"1.0", short_wait},
                             .through = calling_program(),
                             .input_pipe = true});
        ASSERT_TRUE(caller);
        LauncherHandle launcher(*caller);
        ASSERT_TRUE(wait_for_record()) << "start_service was not called";
        if (c.told_to_stop) {
            // Lines before "stop" are not commands.
            ASSERT_TRUE(caller->write_input("status\r\nstop\r\n"));
        } else {
            // Past its wait, which began when it printed the id, so that the
            // end is not taken for a failed start.
            ASSERT_FALSE(caller->wait_for_exit(short_wait_length + still_running_for));
            ASSERT_TRUE(TerminateProcess(launcher.get(), 9));
        }
        ASSERT_EQ(caller->wait_for_exit(eventually), c.caller_status)
            << "caller's standard error: " << caller->captured_error();
        EXPECT_EQ(caller->captured_error(), c.error);
        EXPECT_EQ(launcher.status_within(eventually), c.launcher_status);
    }
}

TEST_F(LauncherE2e, OutlivingLauncherRunsOnAfterItsCallerUntilEndedByItsHandle) {
    auto caller = start({.words = {u"C:\\data", u"1.0", short_wait},
                         .through = calling_program(),
                         .through_options = {outlive},
                         .input_pipe = true});
    ASSERT_TRUE(caller);
    LauncherHandle launcher(*caller);
    // It returns at the end of its wait, without reading its input.
    ASSERT_EQ(caller->wait_for_exit(eventually), 0)
        << "caller's standard error: " << caller->captured_error();
    ASSERT_TRUE(wait_for_record()) << "start_service was not called";
    EXPECT_FALSE(launcher.status_within(still_running_for)) << "the launcher ended with its caller";
    ASSERT_TRUE(TerminateProcess(launcher.get(), 7));
    EXPECT_EQ(launcher.status_within(eventually), 7u);
}

DWORD active_processes(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                   sizeof accounting, nullptr)) {
        ADD_FAILURE() << "QueryInformationJobObject: error " << GetLastError();
    }
    return accounting.ActiveProcesses;
}

// Run apart from the others (see CMakeLists.txt): once this process is in a
// job, it stays there, and so does every process it starts after.
TEST_F(LauncherE2e, CallerInsideAJobTiesTheLauncherInANestedOne) {
    HANDLE outer = CreateJobObjectW(nullptr, nullptr);
    ASSERT_NE(outer, nullptr);
    ASSERT_TRUE(AssignProcessToJobObject(outer, GetCurrentProcess())) << "error " << GetLastError();
    auto caller = start({.words = {u"C:\\data", u"1.0", short_wait},
                         .through = calling_program(),
                         .input_pipe = true});
    ASSERT_TRUE(caller);
    LauncherHandle launcher(*caller);
    ASSERT_TRUE(wait_for_record())
        << "start_service was not called; caller's standard error: " << caller->captured_error();
    // The outer job holds the launcher too: its own job is nested in it.
    EXPECT_EQ(active_processes(outer), 3u) << "this process, the caller and the launcher";
    caller->close_input();
    EXPECT_EQ(caller->wait_for_exit(eventually), 0);
    EXPECT_EQ(caller->captured_error(), "");
    EXPECT_TRUE(launcher.status_within(eventually)) << "the launcher outlived its caller";
    EXPECT_EQ(active_processes(outer), 1u) << "this process alone";
    CloseHandle(outer);
}

}  // namespace
}  // namespace tovel_mira::test
