#include "platform/standard_error_lock.h"

#include "platform/platform.h"

namespace tovel_mira::platform {

std::recursive_mutex& standard_error_lock() {
    static std::recursive_mutex* const lock = new std::recursive_mutex();
    return *lock;
}

bool lock_standard_error_within(std::uint32_t milliseconds) {
    std::recursive_mutex& lock = standard_error_lock();
    // try_lock neither blocks nor allocates, so a crashing thread may call
    // it; one more try after the last sleep.
    for (std::uint32_t waited = 0;; ++waited) {
        if (lock.try_lock()) return true;
        if (waited >= milliseconds) return false;
        sleep_milliseconds(1);
    }
}

}  // namespace tovel_mira::platform
