// The process's standard error stream: a line that the log sink is writing
// holds the lock that the crash report waits for before its own write, so
// that a crash while the service logs cuts no line.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "logging/output_stream.h"
#include "platform/standard_error_lock.h"

namespace tovel_mira::logging {
namespace {

TEST(StandardErrorStream, ALineBeingWrittenHoldsOffTheCrashReport) {
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::thread writer([&] {
        const std::lock_guard line(standard_error_stream().lock());
        holding.store(true);
        while (!release.load()) std::this_thread::yield();
    });
    while (!holding.load()) std::this_thread::yield();
    EXPECT_FALSE(platform::lock_standard_error_within(20));
    release.store(true);
    writer.join();
    // Once the line is out, the report goes ahead.
    ASSERT_TRUE(platform::lock_standard_error_within(0));
    platform::standard_error_lock().unlock();
}

}  // namespace
}  // namespace tovel_mira::logging
