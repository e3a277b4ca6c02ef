#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/standard_error_lock.h"

namespace tovel_mira::platform {
namespace {

// Holds the lock on a thread of its own until released.
class OtherWriter {
public:
    OtherWriter() {
        thread_ = std::thread([this] {
            const std::lock_guard holding(standard_error_lock());
            held_.store(true);
            while (!release_.load()) std::this_thread::yield();
        });
        while (!held_.load()) std::this_thread::yield();
    }
    ~OtherWriter() {
        release_.store(true);
        thread_.join();
    }
    void release() { release_.store(true); }

private:
    std::atomic<bool> held_{false};
    std::atomic<bool> release_{false};
    std::thread thread_;
};

TEST(StandardErrorLock, TheBoundedWaitTakesAFreeLockAndGivesUpOnAHeldOne) {
    {
        OtherWriter writer;
        // Given up only once the time is out: the line being written may
        // need it all.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(lock_standard_error_within(20));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(lock_standard_error_within(0));
    standard_error_lock().unlock();
}

TEST(StandardErrorLock, TheBoundedWaitSucceedsWhenTheWriterLetsGoInTime) {
    OtherWriter writer;
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        writer.release();
    });
    EXPECT_TRUE(lock_standard_error_within(60000));
    standard_error_lock().unlock();
    releaser.join();
}

// A thread that crashes while it writes a line holds the lock already.
TEST(StandardErrorLock, TheThreadThatHoldsTheLockTakesItAgainAtOnce) {
    const std::lock_guard holding(standard_error_lock());
    ASSERT_TRUE(lock_standard_error_within(0));
    standard_error_lock().unlock();
}

}  // namespace
}  // namespace tovel_mira::platform
