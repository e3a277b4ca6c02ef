// The stack trace of the launcher's fatal report: one line per frame, and
// on Windows each frame as a module and an offset that lies inside that
// module, so that the symbol file can name it.

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tovel_mira::platform {
namespace {

const std::string heading = "stack backtrace:\n";

// The frame lines of a report taken here: what follows its heading.
std::string stack_trace() {
    const std::string report(fatal_report("boom", true));
    const auto start = report.find(heading);
    EXPECT_NE(start, std::string::npos) << report;
    return start == std::string::npos ? std::string() : report.substr(start + heading.size());
}

std::vector<std::string> frame_lines() {
    std::istringstream trace(stack_trace());
    std::vector<std::string> lines;
    for (std::string line; std::getline(trace, line);) lines.push_back(line);
    return lines;
}

TEST(StackTrace, TheReportCarriesItOnlyWhenAskedFor) {
    EXPECT_EQ(fatal_report("boom", false),
              "tovel_mira: fatal error: boom\n"
              "note: run with TOVEL_MIRA_BACKTRACE=1 for a stack trace\n");
    EXPECT_TRUE(
        fatal_report("boom", true).starts_with("tovel_mira: fatal error: boom\n" + heading));
}

TEST(StackTrace, NumbersItsFramesFromZero) {
    const auto lines = frame_lines();
    ASSERT_FALSE(lines.empty());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const auto colon = lines[i].find(": ");
        ASSERT_NE(colon, std::string::npos);
        EXPECT_EQ(std::stoul(lines[i].substr(0, colon)), i);
    }
}

#ifdef _WIN32
// Every frame is code: under Wine the main thread's walk ends on a null
// return address, and what lies beyond it on the stack is stale, not a
// frame.
TEST(StackTrace, EveryFrameLiesInsideAModule) {
    const auto lines = frame_lines();
    ASSERT_FALSE(lines.empty());
    int module_frames = 0;
    for (const auto& line : lines) {
        SCOPED_TRACE(line);
        const auto name_start = line.find(": ") + 2;
        const auto plus = line.rfind("+0x");
        ASSERT_NE(plus, std::string::npos) << "an address outside any module";
        const std::string name = line.substr(name_start, plus - name_start);
        HMODULE module = GetModuleHandleA(name.c_str());
        ASSERT_NE(module, nullptr) << "no loaded module " << name;
        // The image's size, from its own headers in memory.
        const auto* base = reinterpret_cast<const unsigned char*>(module);
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        EXPECT_LT(std::stoull(line.substr(plus + 3), nullptr, 16), nt->OptionalHeader.SizeOfImage);
        ++module_frames;
    }
    EXPECT_GT(module_frames, 0);
}

// A trace taken in a function of its own, with the address it returns to:
// the frame of its caller.
struct TracedCall {
    std::string trace;
    std::uintptr_t return_address;
};

// With a frame pointer of its own, which the 32-bit walk follows to its caller.
// (clang, the ARM64 build's compiler, has no such attribute; the ARM64 walk
// needs none.)
#if defined(__clang__)
#define TOVEL_MIRA_OWN_FRAME_POINTER
#else
#define TOVEL_MIRA_OWN_FRAME_POINTER optimize("no-omit-frame-pointer")
#endif
__attribute__((noinline, TOVEL_MIRA_OWN_FRAME_POINTER)) TracedCall trace_in_callee() {
    TracedCall traced{stack_trace(), reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))};
    return traced;
}

// Every frame but a crash's first is a return address, printed as the stack
// holds it, with nothing subtracted: the symbols zip's README has the reader
// subtract one, to name the call rather than what follows it.
TEST(StackTrace, PrintsReturnAddressesAsTheStackHoldsThem) {
    const TracedCall traced = trace_in_callee();
    HMODULE module = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(traced.return_address), &module));
    char path[MAX_PATH] = "";
    ASSERT_GT(GetModuleFileNameA(module, path, MAX_PATH), 0u);
    std::string name = path;
    name.erase(0, name.find_last_of("\\/") + 1);
    std::ostringstream frame;
    frame << ": " << name << "+0x" << std::hex
          << traced.return_address - reinterpret_cast<std::uintptr_t>(module) << "\n";
    EXPECT_NE(traced.trace.find(frame.str()), std::string::npos)
        << "no frame" << frame.str() << "in\n"
        << traced.trace;
}

// The walk goes through every caller up to the thread's start, which
// kernel32.dll makes on every thread (BaseThreadInitThunk). On x86-64 it
// walks with each image's unwind data: a function without it is taken for
// a leaf, and the walk loses its callers.
TEST(StackTrace, WalksEveryCallerUpToTheThreadsStart) {
    const std::string trace = stack_trace();
    EXPECT_TRUE(std::regex_search(trace, std::regex(": kernel32\\.dll\\+0x", std::regex::icase)))
        << trace;
}
#endif

}  // namespace
}  // namespace tovel_mira::platform
