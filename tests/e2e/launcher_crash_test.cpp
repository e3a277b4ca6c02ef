// A service library that crashes: the launcher's crash report on standard
// error and, the same text, on the debugger output (read from Wine's debug
// log, see wine_debug_log.h), then the system's own handling, which ends the
// process with the exception code. Windows only, run under Wine. The crashing
// library (tests/fixtures/crash_windows.cpp) records the faulting thread and
// the place of the faulting instruction, which the report's first line must
// name exactly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/launcher_harness.h"
#include "e2e/wine_debug_log.h"
#include "support/capture_file.h"
#include "support/crash_record.h"

namespace tovel_mira::test {
namespace {

// An exception as the report names it: code and description.
struct Exception {
    std::uint32_t code;
    std::string description;
};

std::string hex_code(std::uint32_t code) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(code));
    return text;
}

const std::string note = "note: run with TOVEL_MIRA_BACKTRACE=1 for a stack trace\n";
const std::string own_report = "the service's own crash report\n";
const std::string signal_line = "the service's signal handler\n";
// Address 0 in as many digits as a pointer has.
const std::string null_address = "0x" + std::string(2 * sizeof(void*), '0');
const Exception null_write = {0xC0000005, "access violation writing address " + null_address};
const Exception null_read = {0xC0000005, "access violation reading address " + null_address};
// Wine under an emulator of the processor (qemu-user, on machines that run
// no 32-bit code) does not learn which trap a fault was and raises these
// instead; the service's vectored handler tells which was raised.
const Exception emulated_fault = {0xC000001D, "illegal instruction"};
const Exception emulated_divide = {0xC0000090, "floating-point invalid operation"};
#if defined(__aarch64__)
// Wine 8 for ARM64 (run through qemu-user here) raises a breakpoint for the
// division's break number, which Windows raises as the division by zero.
const Exception emulated_arm64_divide = {0x80000003, "breakpoint"};
#endif

struct Case {
    const char* kind;
    Exception exception;
    std::optional<Exception> emulated;
    // The line that the service's own handler writes first, if any; and
    // whether the launcher's report follows.
    std::string service_line = {};
    bool launcher_report = true;
    // The status when the service's handler ends the process itself, not
    // the system with the exception's code.
    std::optional<int> status = std::nullopt;
};

class LauncherCrash : public WineDebugLogE2e {
protected:
    // The launcher with the crashing library, the debug channel on and the
    // backtrace switch as given; once it has ended.
    struct Crashed {
        std::optional<int> status;
        std::string error;
        std::vector<DebugString> debug_strings;
        std::optional<CrashRecord> record;
    };

    Crashed crash(std::string_view kind, std::optional<std::u16string> backtrace) {
        std::vector<EnvironmentChange> environment = {
            {from_ascii(crash_variable), from_ascii(kind)},
            {u"WINEDEBUG", std::u16string(debug_channel)},
        };
        if (backtrace) environment.push_back({u"TOVEL_MIRA_BACKTRACE", *backtrace});
        const std::size_t log_start = read_capture(log_).size();
        auto child = start({.scenario = "crash", .environment = environment});
        if (!child) return {};
        Crashed crashed;
        crashed.status = child->wait_for_exit(eventually);
        crashed.error = child->captured_error();
        EXPECT_EQ(child->captured_output(), "");
        crashed.debug_strings = debug_strings_in(read_capture(log_).substr(log_start));
        crashed.record = decode_crash_record(read_capture(record_path()));
        return crashed;
    }
};

// The exception that the system raised, as the service saw it: the row's,
// or the one an emulated processor gives instead. nullopt, with a failure,
// when it is neither.
std::optional<Exception> raised(const Case& c, const CrashRecord& record) {
    if (record.code == "-" || record.code == hex_code(c.exception.code)) return c.exception;
    if (c.emulated && record.code == hex_code(c.emulated->code)) return c.emulated;
    ADD_FAILURE() << "the system raised 0x" << record.code;
    return std::nullopt;
}

// The lines of `text`, each with its line feed; a last line without one
// is kept as it is.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        lines.emplace_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return lines;
}

// The report's block among `lines`, which it leaves: its first line, then
// the note, or the heading and the frames. Empty when the first line is
// not there. (No std::regex over the whole text: its matcher recurses once
// a character, and thousands of lines overflow the stack.)
std::string take_report(std::vector<std::string>& lines, const std::string& first_line) {
    auto at = std::find(lines.begin(), lines.end(), first_line);
    if (at == lines.end()) return {};
    auto end = at + 1;
    if (end != lines.end() && end->starts_with("note: ")) {
        ++end;
    } else if (end != lines.end() && *end == "stack backtrace:\n") {
        static const std::regex frame(" *[0-9]+: [^\n]+\n");
        for (++end; end != lines.end() && std::regex_match(*end, frame);) ++end;
    }
    std::string report;
    for (auto line = at; line != end; ++line) report += *line;
    lines.erase(at, end);
    return report;
}

TEST_F(LauncherCrash, TheReportNamesTheFaultAndItsPlaceThenTheSystemEndsTheProcess) {
    const Case cases[] = {
        {"null_write", null_write, emulated_fault},
        {"null_read", null_read, emulated_fault},
#if defined(__aarch64__)
        {"divide_by_zero", {0xC0000094, "integer divide by zero"}, emulated_arm64_divide},
#else
        {"divide_by_zero", {0xC0000094, "integer divide by zero"}, emulated_divide},
#endif
        {"raise", {0xE0C0FFEE, "application-defined exception"}, std::nullopt},
        {"in_start_service", null_write, emulated_fault},
        {"stack_overflow", {0xC00000FD, "stack overflow"}, std::nullopt},
        // Other threads write whole lines with one write each, and go on
        // while the report is written: no line may be cut, the report's
        // neither.
        {"amid_log_lines", null_write, emulated_fault},
        // A filter installed after the launcher's takes precedence: its
        // line alone, unless it hands on to the launcher's.
        {"own_filter", null_write, emulated_fault, own_report, false},
        {"own_filter_chained", null_write, emulated_fault, own_report, true},
        // The filter that the C runtime installed before the launcher's
        // calls the service's signal handler, which ends the process.
        {"signal_handler", null_write, emulated_fault, signal_line, false, 3},
    };
    struct Switch {
        const char* name;
        std::optional<std::u16string> value;
        bool trace;
    };
    // The launcher sets an absent switch to "1"; any other value asks for
    // no trace.
    const Switch switches[] = {{"switch absent", std::nullopt, true}, {"switch 0", u"0", false}};
    for (const Case& c : cases) {
#ifdef _WIN64
        // Wine's 64-bit exception dispatch runs out of an overflowed stack
        // itself ("virtual_setup_exception stack overflow" on its err
        // channel) before any filter is called, and the process hangs;
        // Windows keeps room on the stack for the dispatch. Only the 32-bit
        // run can show the report of a stack overflow here.
        if (std::string_view(c.kind) == "stack_overflow") continue;
#endif
        for (const Switch& s : switches) {
            SCOPED_TRACE(std::string(c.kind) + ", " + s.name);
            const Crashed crashed = crash(c.kind, s.value);
            if (!crashed.record) {
                ADD_FAILURE() << "the service did not record its crash; stderr:\n" << crashed.error;
                continue;
            }
            const CrashRecord& record = *crashed.record;
            std::optional<Exception> exception = raised(c, record);
            if (!exception) continue;
#if defined(__aarch64__)
            // Wine 8 for ARM64 reports every access violation as a read
            // (ExceptionInformation[0] is 0 for a write too); the report
            // names what the system reported. Windows on ARM tells the two
            // apart; not tested here.
            if (exception->description == null_write.description) {
                exception->description = null_read.description;
            }
#endif
            // The process ends, and with the system's status: the code.
            EXPECT_EQ(crashed.status, c.status.value_or(static_cast<int>(exception->code)));
            if (std::string_view(c.kind) != "raise") {
                EXPECT_TRUE(record.place.starts_with("tovel_mira.dll+0x")) << record.place;
            }
            const std::string first_line = "tovel_mira: fatal error: unhandled exception 0x" +
                                           hex_code(exception->code) + " (" +
                                           exception->description + ") in thread " + record.thread +
                                           " at " + record.place + "\n";
            std::string error = crashed.error;
            if (!c.service_line.empty()) {
                EXPECT_TRUE(error.starts_with(c.service_line)) << error;
                error = error.substr(std::min(error.size(), c.service_line.size()));
            }
            if (!c.launcher_report) {
                EXPECT_EQ(error, "");
                EXPECT_EQ(crashed.debug_strings.size(), 1u);
                continue;
            }
            std::vector<std::string> lines = lines_of(error);
            const std::string report = take_report(lines, first_line);
            if (report.empty()) {
                ADD_FAILURE() << "expected first line:\n"
                              << first_line << "standard error:\n"
                              << error;
                continue;
            }
            if (s.trace) {
                // The first frame is the faulting instruction.
                EXPECT_TRUE(report.starts_with(first_line +
                                               "stack backtrace:\n   0: " + record.place + "\n"))
                    << report;
                // The unwind data (x86-64, ARM64) or the saved frame
                // pointers (x86, which the fixture keeps) lead from there
                // through every caller to the thread's start in kernel32;
                // each caller's frame is a return address, inside a module.
#ifdef _WIN64
                const bool raised_by_system = std::string_view(c.kind) == "raise";
                // The faulting instructions are a leaf without unwind data:
                // its caller, the service's, comes from the return address
                // that the leaf left where it was (on top of the stack on
                // x86-64, in the link register on ARM64).
                if (!raised_by_system) {
                    EXPECT_NE(report.find("\n   1: tovel_mira.dll+0x"), std::string::npos)
                        << report;
                }
#endif
#if defined(__aarch64__)
                // Debian's arm64 Wine 8 has its system libraries as Linux
                // libraries, which carry no unwind data of Windows: a walk
                // from RaiseException, inside kernelbase, ends there.
                if (!raised_by_system)
#endif
                    EXPECT_NE(report.find(": kernel32.dll+0x"), std::string::npos) << report;
                static const std::regex caller(" *[1-9][0-9]*: [^ +]+\\+0x[0-9a-f]+\n");
                const std::vector<std::string> frames = lines_of(report);
                for (std::size_t i = 3; i < frames.size(); ++i)
                    EXPECT_TRUE(std::regex_match(frames[i], caller)) << frames[i] << report;
            } else {
                EXPECT_EQ(report, first_line + note);
            }
            if (std::string_view(c.kind) == "amid_log_lines") {
                // Every other line is a writer's, whole.
                static const std::regex writer_line("writer [1-3] line [0-9]+ x{60}\n");
                for (const std::string& line : lines) {
                    EXPECT_TRUE(std::regex_match(line, writer_line))
                        << "a line cut or mixed: " << line;
                }
                EXPECT_GE(lines.size(), 300u) << "the crash came before the writers had written";
            } else {
                EXPECT_TRUE(lines.empty()) << error;
            }
            // The debugger output: the library's load, then the report whole.
            if (crashed.debug_strings.size() != 2u) {
                ADD_FAILURE() << crashed.debug_strings.size() << " debug strings, 2 expected";
                continue;
            }
            EXPECT_EQ(crashed.debug_strings[0].text, loaded_line("crash"));
            const DebugString& debug_report = crashed.debug_strings[1];
            if (debug_report.shortened) {
                EXPECT_EQ(report.substr(0, debug_report.text.size()), debug_report.text)
                    << "(shortened by Wine)";
                EXPECT_TRUE(debug_report.text.starts_with(first_line));
            } else {
                EXPECT_EQ(debug_report.text, report);
            }
        }
    }
}

}  // namespace
}  // namespace tovel_mira::test
