// The fatal reports' text, built without allocation in a buffer of fixed
// size: the first lines of the launcher's fatal error and of a crash, the
// trace or the note after it, and what happens when the buffer is full.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/fatal_report.h"

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "support/standard_stream.h"
#endif

namespace tovel_mira::platform::fatal {
namespace {

std::string first_line(const ExceptionFacts& facts) {
    char buffer[512];
    FixedText out(buffer, sizeof buffer);
    append_first_line(out, facts);
    EXPECT_FALSE(out.truncated());
    return std::string(out.view());
}

// An address as the report writes it: all the digits of a pointer, eight
// in the 32-bit launcher, sixteen in a 64-bit test build.
std::string address(const std::string& digits) {
    return "0x" + std::string(2 * sizeof(std::uintptr_t) - digits.size(), '0') + digits;
}

TEST(CrashReport, TheFirstLineNamesCodeDescriptionThreadAndPlace) {
    struct Case {
        const char* name;
        ExceptionFacts facts;
        std::string line;
    };
    const std::string prefix = "tovel_mira: fatal error: unhandled exception ";
    const Case cases[] = {
        {"null write",
         {0xC0000005, Access::Write, 0, 296, {"tovel_mira.dll", 0x14c0}},
         "0xC0000005 (access violation writing address " + address("0") +
             ") in thread 296 at tovel_mira.dll+0x14c0\n"},
        {"read, address in full",
         {0xC0000005, Access::Read, 0xdeadbeef, 7, {"tovel_mira.dll", 0x10}},
         "0xC0000005 (access violation reading address " + address("deadbeef") +
             ") in thread 7 at tovel_mira.dll+0x10\n"},
        {"execute: a jump to nowhere, in no module",
         {0xC0000005, Access::Execute, 0x1234, 4294967295u, {"", 0x1234}},
         "0xC0000005 (access violation executing address " + address("1234") +
             ") in thread 4294967295 at 0x1234\n"},
        {"access not known",
         {0xC0000005, Access::None, 0, 1, {"tovel_mira.dll", 0}},
         "0xC0000005 (access violation) in thread 1 at tovel_mira.dll+0x0\n"},
        {"divide by zero",
         {0xC0000094, Access::None, 0, 12, {"tovel_mira.dll", 0xabc}},
         "0xC0000094 (integer divide by zero) in thread 12 at tovel_mira.dll+0xabc\n"},
        {"stack overflow",
         {0xC00000FD, Access::None, 0, 12, {"tovel_mira.dll", 0x1}},
         "0xC00000FD (stack overflow) in thread 12 at tovel_mira.dll+0x1\n"},
        {"an MSVC C++ throw",
         {0xE06D7363, Access::None, 0, 3, {"KERNELBASE.dll", 0x12866}},
         "0xE06D7363 (C++ exception) in thread 3 at KERNELBASE.dll+0x12866\n"},
        {"a code of the program's own",
         {0xE0C0FFEE, Access::None, 0, 3, {"kernelbase.dll", 0x12866}},
         "0xE0C0FFEE (application-defined exception) in thread 3 at kernelbase.dll+0x12866\n"},
        {"a system code without a name here",
         {0xC0001234, Access::None, 0, 3, {"tovel_mira.dll", 0x5}},
         "0xC0001234 (unknown exception) in thread 3 at tovel_mira.dll+0x5\n"},
        {"a small code keeps its eight digits",
         {0x80000003, Access::None, 0, 3, {"tovel_mira.dll", 0x5}},
         "0x80000003 (breakpoint) in thread 3 at tovel_mira.dll+0x5\n"},
        {"a module name outside ASCII",
         {0xC000001D, Access::None, 0, 3, {"d\xC3\xA9j\xC3\xA0.dll", 0x5}},
         "0xC000001D (illegal instruction) in thread 3 at d\xC3\xA9j\xC3\xA0.dll+0x5\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(first_line(c.facts), prefix + c.line) << c.name;
}

TEST(CrashReport, TheSystemsAccessKinds) {
    // The first parameter of an access violation: 0, 1 and 8 (data
    // execution prevention); nothing else names an access.
    const std::pair<std::uintptr_t, Access> cases[] = {{0, Access::Read},
                                                       {1, Access::Write},
                                                       {8, Access::Execute},
                                                       {2, Access::None},
                                                       {7, Access::None}};
    for (const auto& [kind, access] : cases) EXPECT_EQ(access_from_system(kind), access) << kind;
}

// The modules of the frames below: a code address names its place.
CodePlace name_of_test_address(std::uintptr_t address) {
    static const std::map<std::uintptr_t, CodePlace> places = {
        {0x1000, {"tovel_mira.exe", 0x14c0}},
        {0x2000, {"", 0x7b012866}},
        {0x3000, {"kernel32.dll", 0x293e0}},
        {0x4000, {"a_module_with_a_long_name.dll", 0x1}},
        {0x5000, {"", 0x1}},
    };
    const auto place = places.find(address);
    return place == places.end() ? CodePlace{"unnamed.dll", address} : place->second;
}

std::string report_of(std::string_view message, std::optional<std::vector<std::uintptr_t>> frames) {
    char buffer[512];
    FixedText out(buffer, sizeof buffer);
    append_first_line(out, message);
    std::optional<std::span<const std::uintptr_t>> trace;
    if (frames) trace = std::span<const std::uintptr_t>(*frames);
    append_trace(out, trace, name_of_test_address);
    EXPECT_FALSE(out.truncated());
    return std::string(out.view());
}

TEST(FatalReport, CarriesTheStackOnlyWhenAskedForAndTaken) {
    struct Case {
        const char* name;
        std::optional<std::vector<std::uintptr_t>> frames;
        std::string report;
    };
    const Case cases[] = {
        {"not asked for", std::nullopt,
         "tovel_mira: fatal error: boom\n"
         "note: run with TOVEL_MIRA_BACKTRACE=1 for a stack trace\n"},
        // The switch is "1" already: no advice to set it.
        {"asked for, not taken", std::vector<std::uintptr_t>{},
         "tovel_mira: fatal error: boom\n"
         "note: the stack trace could not be taken\n"},
        {"asked for and taken", std::vector<std::uintptr_t>{0x1000},
         "tovel_mira: fatal error: boom\n"
         "stack backtrace:\n"
         "   0: tovel_mira.exe+0x14c0\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(report_of("boom", c.frames), c.report) << c.name;
}

TEST(FatalReport, FrameLinesAreNumberedFromZeroRightAlignedInFourColumns) {
    std::vector<std::uintptr_t> frames = {0x1000, 0x2000};
    for (int i = 2; i <= 1000; ++i) frames.push_back(0x3000);
    char buffer[64 * 1024];
    FixedText out(buffer, sizeof buffer);
    append_trace(out, std::span<const std::uintptr_t>(frames), name_of_test_address);
    const std::string text(out.view());
    const std::string lines[] = {
        "stack backtrace:\n   0: tovel_mira.exe+0x14c0\n   1: 0x7b012866\n   2: kernel32.dll",
        "\n   9: kernel32.dll+0x293e0\n  10: kernel32.dll+0x293e0\n",
        "\n  99: kernel32.dll+0x293e0\n 100: kernel32.dll+0x293e0\n",
        "\n 999: kernel32.dll+0x293e0\n1000: kernel32.dll+0x293e0\n",
    };
    for (const std::string& line : lines) EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_TRUE(text.ends_with("\n1000: kernel32.dll+0x293e0\n"));
}

TEST(FatalReport, AFullBufferKeepsWholeFrameLines) {
    // Room for the heading and one frame and a half: the half is left out,
    // and so is every frame after it, even one that would fit.
    const std::string heading = "stack backtrace:\n";
    const std::string frame = "   0: tovel_mira.exe+0x14c0\n";
    char buffer[64];
    FixedText out(buffer, heading.size() + frame.size() + 10);
    // The third frame's line, "   2: 0x1\n", is the ten bytes left.
    const std::uintptr_t frames[] = {0x1000, 0x4000, 0x5000};
    append_trace(out, std::span<const std::uintptr_t>(frames), name_of_test_address);
    EXPECT_FALSE(out.truncated());
    EXPECT_EQ(out.view(), heading + frame);
    // Plain text that does not fit is cut, and says so.
    out.append("0123456789ABCDEF");
    EXPECT_TRUE(out.truncated());
    EXPECT_EQ(out.view(), heading + frame + "0123456789");
    EXPECT_FALSE(append_frame(out, 2, {"", 0x1}));
    // The refused frame leaves the cut text as it was, and still cut.
    EXPECT_TRUE(out.truncated());
    EXPECT_EQ(out.view(), heading + frame + "0123456789");
}

TEST(FatalReport, APieceThatFillsTheBufferExactlyIsWhole) {
    // A frame line of exactly the room that is left, in a buffer of that
    // many bytes and in one that holds a line before it.
    const std::string frame = "   0: tovel_mira.exe+0x14c0\n";
    struct Case {
        const char* name;
        std::string before;
    };
    for (const Case& c : {Case{"empty buffer", ""}, Case{"after a line", "first\n"}}) {
        char buffer[64];
        FixedText out(buffer, c.before.size() + frame.size());
        out.append(c.before);
        EXPECT_TRUE(append_frame(out, 0, {"tovel_mira.exe", 0x14c0})) << c.name;
        EXPECT_FALSE(out.truncated()) << c.name;
        EXPECT_EQ(out.view(), c.before + frame) << c.name;
        // Full now: the next frame is refused whole, and what is there
        // stays whole.
        EXPECT_FALSE(append_frame(out, 1, {"tovel_mira.exe", 0x14c0})) << c.name;
        EXPECT_FALSE(out.truncated()) << c.name;
        EXPECT_EQ(out.view(), c.before + frame) << c.name;
    }
}

TEST(CrashReport, NumbersAtTheirLimits) {
    struct Case {
        std::uint64_t value;
        int min_digits;
        std::string hex;
        std::string decimal;
    };
    const Case cases[] = {
        {0, 1, "0", "0"},
        {0, 8, "00000000", "0"},
        {0xabc, 2, "abc", "2748"},
        {0xffffffffffffffffu, 1, "ffffffffffffffff", "18446744073709551615"},
    };
    for (const Case& c : cases) {
        char buffer[64];
        FixedText out(buffer, sizeof buffer);
        out.append_hex(c.value, c.min_digits);
        out.append(" ");
        out.append_decimal(c.value);
        EXPECT_EQ(out.view(), c.hex + " " + c.decimal);
    }
}

#ifdef _WIN32
// The filter that was there before the crash report's, which here resolves
// every fault.
LONG WINAPI resolving_filter(EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_EXECUTION; }

// A fault that an earlier filter resolves is no crash: no report, and the
// process goes on as that filter says.
TEST(CrashReportFilter, AFaultThatTheEarlierFilterResolvesIsNoCrash) {
    const LPTOP_LEVEL_EXCEPTION_FILTER original = SetUnhandledExceptionFilter(resolving_filter);
    install_crash_report(false);
    const LPTOP_LEVEL_EXCEPTION_FILTER crash_report = SetUnhandledExceptionFilter(original);
    EXCEPTION_RECORD record{};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    CONTEXT context{};
    EXCEPTION_POINTERS info{&record, &context};
    EXPECT_EQ(crash_report(&info), EXCEPTION_CONTINUE_EXECUTION);
}

// Of two threads that crash, the first writes the report and hands its
// exception on to the system, which ends the process once the report is
// out; the second waits meanwhile, for ever, since its exception handed on
// would end the process in the middle of the report. A crash of the first
// in its own report hands on at once.
TEST(CrashReportFilter, ASecondThreadThatCrashesWaitsForTheFirstsReport) {
    const LPTOP_LEVEL_EXCEPTION_FILTER original = SetUnhandledExceptionFilter(nullptr);
    install_crash_report(false);
    const LPTOP_LEVEL_EXCEPTION_FILTER crash_report = SetUnhandledExceptionFilter(original);
    // Static: the waiting thread keeps them for the rest of the process.
    static EXCEPTION_RECORD record{};
    record.ExceptionCode = 0xE0C0FFEE;
    static CONTEXT context{};
    static EXCEPTION_POINTERS info{&record, &context};
    static std::atomic<bool> second_returned{false};

    test::StandardErrorCapture error;
    ASSERT_TRUE(error.ready());
    LONG first = 0;
    LONG first_again = 0;
    DWORD first_thread = 0;
    std::thread([&] {
        first_thread = GetCurrentThreadId();
        first = crash_report(&info);
        first_again = crash_report(&info);
    }).join();
    std::thread([crash_report] {
        crash_report(&info);
        second_returned.store(true);
    }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string written = error.finish();
    EXPECT_EQ(first, EXCEPTION_CONTINUE_SEARCH);
    EXPECT_EQ(first_again, EXCEPTION_CONTINUE_SEARCH);
    EXPECT_FALSE(second_returned.load());
    EXPECT_EQ(written,
              "tovel_mira: fatal error: unhandled exception 0xE0C0FFEE (application-defined "
              "exception) in thread " +
                  std::to_string(first_thread) +
                  " at 0x0\n"
                  "note: run with TOVEL_MIRA_BACKTRACE=1 for a stack trace\n");
}
#endif

}  // namespace
}  // namespace tovel_mira::platform::fatal
