#pragma once
// Which thread writes the crash report, when several crash at once: the
// first. A second thread that crashes while the report is being written
// waits for ever: the first thread's exception, once the report is out,
// ends the process through the system. Were it to hand its own exception on
// instead, the system would end the process at once, and the report that
// was being written would be lost, or cut short.

#include <atomic>
#include <cstdint>

namespace tovel_mira::platform {

enum class CrashTurn {
    // The first crash: this thread writes the report.
    Report,
    // A crash of the reporting thread itself, in the report: the system
    // takes over at once.
    HandOn,
    // Another thread's report is being written.
    Wait,
};

class CrashTurns {
public:
    // What the crashed thread `thread` (a system thread id, never 0) does.
    CrashTurn take(std::uint32_t thread);

private:
    std::atomic<std::uint32_t> reporter_{0};
};

}  // namespace tovel_mira::platform
