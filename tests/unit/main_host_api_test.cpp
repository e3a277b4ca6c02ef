// The table the launcher exports, and many threads of a service logging
// through it at once into the process's real standard error: a pipe, then a
// file. The logging starts once per process, so both runs share one start.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "logging/log_filter.h"
#include "logging/start_logging.h"
#include "main/host_api.h"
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

// Lines up to some 9,000 bytes, longer than a pipe takes in one write, one
// letter per thread, so that bytes of two threads mixed would show.
std::string message_of(int thread, int line) {
    const auto length = static_cast<std::size_t>((line * 997 + thread * 131) % 9001);
    return "t" + std::to_string(thread) + " n" + std::to_string(line) + " " +
           std::string(length, static_cast<char>('a' + thread));
}

std::string line_of(int thread, int line) {
    return "INFO [my_service::t" + std::to_string(thread) + "] " + message_of(thread, line);
}

void log_lines(int thread) {
    const struct tovel_mira_host* host = tovel_mira_host();
    const std::string target = "my_service::t" + std::to_string(thread);
    for (int line = 0; line < lines_per_thread; ++line) {
        const std::string message = message_of(thread, line);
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
    std::map<int, std::vector<std::string>> of_thread;
    std::vector<std::string> strays;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string line(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::size_t at = line.find("] t");
        const int thread = at == std::string::npos ? -1 : line[at + 3] - '0';
        if (end == std::string_view::npos || thread < 0 || thread >= thread_count) {
            strays.push_back(line);
        } else {
            of_thread[thread].push_back(line);
        }
    }
    EXPECT_TRUE(strays.empty()) << strays.size() << " stray lines, the first:\n"
                                << strays.front().substr(0, 200);
    for (int thread = 0; thread < thread_count; ++thread) {
        SCOPED_TRACE("thread " + std::to_string(thread));
        const std::vector<std::string>& written = of_thread[thread];
        ASSERT_EQ(written.size(), static_cast<std::size_t>(lines_per_thread));
        for (int line = 0; line < lines_per_thread; ++line) {
            ASSERT_TRUE(written[line] == line_of(thread, line)) << "line " << line << " differs:\n"
                                                                << written[line].substr(0, 200);
        }
    }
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

std::string read_file(const std::filesystem::path& path) {
    std::string bytes;
    if (std::FILE* file = std::fopen(path.string().c_str(), "rb")) {
        char buffer[65536];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.append(buffer, got);
        std::fclose(file);
    }
    return bytes;
}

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
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("host_api_test_" +
         std::to_string(std::hash<std::thread::id>()(std::this_thread::get_id())));
    const test::NativeFile file = create_file(path);
    {
        const test::StandardStreamRedirect redirect(test::StandardStream::Error, file);
        log_from_all_threads();
    }
    close_file(file);
    expect_whole_lines(read_file(path));
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace tovel_mira
