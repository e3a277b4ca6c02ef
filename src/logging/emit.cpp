/*
 * Holds the process-wide level limit and sink pointer that the header's inline checks read, and
 * lets one caller at most win the right to set the sink.
 */
#include "logging/emit.h"

#include <thread>

namespace tovel_mira::logging {

namespace detail {
std::atomic<std::uint8_t> emission_limit{static_cast<std::uint8_t>(LevelLimit::Off)};
std::atomic<LogSink*> installed_sink{nullptr};
}  // namespace detail

namespace {

enum InstallState : std::uint8_t { NotInstalled, Installing, Installed };
std::atomic<std::uint8_t> install_state{NotInstalled};

}  // namespace

void set_emission_limit(LevelLimit limit) {
    detail::emission_limit.store(static_cast<std::uint8_t>(limit), std::memory_order_relaxed);
}

bool install_sink(LogSink& sink) {
    std::uint8_t expected = NotInstalled;
    if (install_state.compare_exchange_strong(expected, Installing, std::memory_order_acquire)) {
        // Stored before the state becomes Installed, so a refused caller returns with the sink
        // already visible; the release pairs with the acquire load in emit().
        detail::installed_sink.store(&sink, std::memory_order_release);
        install_state.store(Installed, std::memory_order_release);
        return true;
    }
    // Someone else is installing: wait until that has passed, then refuse.
    while (install_state.load(std::memory_order_acquire) == Installing) std::this_thread::yield();
    return false;
}

}  // namespace tovel_mira::logging
