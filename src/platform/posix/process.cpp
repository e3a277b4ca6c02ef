#include <execinfo.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/platform.h"

namespace tovel_mira::platform {

// exit(), not _exit(): nothing of ours is buffered, and the leak checker of
// the sanitizer builds runs at exit.
void exit_process(int status) { std::exit(status); }

void sleep_milliseconds(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::string stack_trace() {
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    char** symbols = ::backtrace_symbols(frames, count);
    if (symbols == nullptr) return {};
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += "  ";
        out += std::to_string(i);
        out += ": ";
        out += symbols[i];
        out += '\n';
    }
    std::free(symbols);
    return out;
}

}  // namespace tovel_mira::platform
