// The crash report's text, built without allocation in a buffer of fixed
// size: the first line for each kind of exception and place, the frame
// lines, and what happens when the buffer is full.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/crash_report.h"

namespace tovel_mira::platform::crash {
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

TEST(CrashReport, FrameLinesHaveTheFormOfTheFatalReportsTrace) {
    char buffer[512];
    FixedText out(buffer, sizeof buffer);
    append_trace_heading(out);
    EXPECT_TRUE(append_frame(out, 0, {"tovel_mira.dll", 0x14c0}));
    EXPECT_TRUE(append_frame(out, 9, {"", 0x7b012866}));
    EXPECT_TRUE(append_frame(out, 10, {"kernel32.dll", 0x293e0}));
    EXPECT_TRUE(append_frame(out, 61, {"ntdll.dll", 0x5d228}));
    EXPECT_EQ(out.view(),
              "stack backtrace:\n"
              "   0: tovel_mira.dll+0x14c0\n"
              "   9: 0x7b012866\n"
              "  10: kernel32.dll+0x293e0\n"
              "  61: ntdll.dll+0x5d228\n");
}

TEST(CrashReport, AFullBufferKeepsWholeLines) {
    // Room for the heading and one frame and a half: the half is left out,
    // and so is every frame after it, even one that would fit.
    const std::string heading = "stack backtrace:\n";
    const std::string frame = "   0: tovel_mira.dll+0x14c0\n";
    char buffer[64];
    FixedText out(buffer, heading.size() + frame.size() + 10);
    append_trace_heading(out);
    EXPECT_TRUE(append_frame(out, 0, {"tovel_mira.dll", 0x14c0}));
    EXPECT_FALSE(append_frame(out, 1, {"a_module_with_a_long_name.dll", 0x1}));
    EXPECT_FALSE(out.truncated());
    EXPECT_EQ(out.view(), heading + frame);
    // Plain text that does not fit is cut, and says so.
    out.append("0123456789ABCDEF");
    EXPECT_TRUE(out.truncated());
    EXPECT_EQ(out.view(), heading + frame + "0123456789");
    EXPECT_FALSE(append_frame(out, 2, {"", 0x1}));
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

}  // namespace
}  // namespace tovel_mira::platform::crash
