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

}  // namespace tovel_mira::platform
