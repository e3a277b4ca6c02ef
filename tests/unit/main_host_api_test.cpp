// The table the launcher exports, and many threads of a service logging
// through it at once into the process's real standard error: a pipe, then a
// file. The logging starts once per process, so both runs share one start.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "logging/log_filter.h"
#include "logging/start_logging.h"
#include "main/host_api.h"
#include "support/capture_file.h"
#include "support/host_log_records.h"
#include "support/standard_stream.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tovel_mira {
namespace {

constexpr int thread_count = 8;
constexpr int lines_per_thread = 150;

TEST(HostApi, TheTableIsVersionOneWithBothFunctions) {
    const struct tovel_mira_host* host = tovel_mira_host();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->size, sizeof(struct tovel_mira_host));
    EXPECT_EQ(host->version, 1u);
    EXPECT_NE(host->log_enabled, nullptr);
    EXPECT_NE(host->log, nullptr);
    EXPECT_EQ(tovel_mira_host(), host) << "one table for the life of the process";
}

// The lines of the test service's threads, from threads of this program.
void log_lines(int thread) {
    const struct tovel_mira_host* host = tovel_mira_host();
    const std::string target = test::host_log_thread_target(thread);
    for (int line = 0; line < lines_per_thread; ++line) {
        const std::string message = test::host_log_thread_message(thread, line);
        host->log(TOVEL_MIRA_LOG_INFO, target.data(), target.size(), message.data(),
                  message.size());
        // Refused by the rules: must leave no trace.
        host->log(TOVEL_MIRA_LOG_DEBUG, "other", 5, message.data(), message.size());
    }
}

void log_from_all_threads() {
    std::vector<std::thread> threads;
    for (int thread = 0; thread < thread_count; ++thread) threads.emplace_back(log_lines, thread);
    for (auto& thread : threads) thread.join();
}

// Every line whole and in its thread's order, none lost, none extra.
void expect_whole_lines(std::string_view text) {
    test::HostLogThreadLines read = test::read_host_log_thread_lines(text, thread_count);
    EXPECT_EQ(read.bad, 0) << "cut, stray or out of order, the first:\n" << read.first_bad;
    for (int thread = 0; thread < thread_count; ++thread)
        EXPECT_EQ(read.lines_of[thread], lines_per_thread) << "thread " << thread;
}

#ifdef _WIN32
test::NativeFile create_file(const std::filesystem::path& path) {
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}
void close_file(test::NativeFile file) { CloseHandle(file); }
#else
test::NativeFile create_file(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}
void close_file(test::NativeFile file) { ::close(file); }
#endif

TEST(HostApi, LinesOfManyThreadsArriveWholeInAPipeAndInAFile) {
    const struct tovel_mira_host* host = tovel_mira_host();
    auto filter = logging::parse_log_spec("warn,my_service=info");
    ASSERT_TRUE(filter.ok());
    {
        test::StandardErrorCapture standard_error;
        ASSERT_TRUE(standard_error.ready());
        // Before the start: accepted, and nothing written.
        EXPECT_EQ(host->log_enabled(TOVEL_MIRA_LOG_ERROR, "my_service", 10), 0);
        host->log(TOVEL_MIRA_LOG_ERROR, "my_service", 10, "early", 5);
        ASSERT_TRUE(logging::start_logging(std::move(filter).value()).ok())
            << "is TOVEL_MIRA_LOG_PALETTE set?";
        EXPECT_EQ(host->log_enabled(TOVEL_MIRA_LOG_INFO, "my_service::t0", 14), 1);
        EXPECT_EQ(host->log_enabled(TOVEL_MIRA_LOG_DEBUG, "my_service::t0", 14), 0);
        EXPECT_EQ(host->log_enabled(TOVEL_MIRA_LOG_INFO, "other", 5), 0);
        log_from_all_threads();
        expect_whole_lines(standard_error.finish());
    }
    const std::filesystem::path path = test::new_capture_path();
    const test::NativeFile file = create_file(path);
    {
        const test::StandardStreamRedirect redirect(test::StandardStream::Error, file);
        log_from_all_threads();
    }
    close_file(file);
    expect_whole_lines(test::read_capture(path));
    test::remove_capture(path);
}

}  // namespace
}  // namespace tovel_mira
