#pragma once
// What the crashing test service tells the test before it crashes: which
// crash to make (an environment variable), and, in its record file, the
// thread that is about to fault and the place of the faulting instruction
// as the crash report must name it, worked out by the service from its own
// code.
//
// Record format: "<thread id, decimal> <place> <code>\n", e.g.
// "296 tovel_mira.dll+0x14c0 C0000005\n"; the line feed marks a complete
// record. The code is the exception's as the system raised it, seen by a
// vectored handler of the service; "-" where the service could not look
// (a stack overflow leaves it no stack to look with).

#include <optional>
#include <string>
#include <string_view>

namespace tovel_mira::test {

// Which crash (see tests/fixtures/crash_windows.cpp for the names).
inline constexpr const char* crash_variable = "TOVEL_MIRA_TEST_CRASH";

struct CrashRecord {
    std::string thread;
    std::string place;
    std::string code;
};

inline std::string encode_crash_record(const CrashRecord& record) {
    return record.thread + " " + record.place + " " + record.code + "\n";
}

inline std::optional<CrashRecord> decode_crash_record(std::string_view text) {
    if (text.empty() || text.back() != '\n') return std::nullopt;
    text.remove_suffix(1);
    const auto first = text.find(' ');
    const auto last = text.rfind(' ');
    if (first == std::string_view::npos || last == first) return std::nullopt;
    return CrashRecord{std::string(text.substr(0, first)),
                       std::string(text.substr(first + 1, last - first - 1)),
                       std::string(text.substr(last + 1))};
}

}  // namespace tovel_mira::test
