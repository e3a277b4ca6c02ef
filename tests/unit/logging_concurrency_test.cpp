// Many threads logging at once through the sink that start_logging installs,
// onto the process's real standard error, which the test points at a pipe
// for the purpose. The sink can be started once per process, so this
// program holds this one test.
//
// Some lines are longer than a pipe takes in one write, so without the
// stream lock the bytes of different threads could mix.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "logging/emit.h"
#include "logging/start_logging.h"
#include "support/standard_stream.h"

namespace tovel_mira::logging {
namespace {

// ---- What the threads log -----------------------------------------------

constexpr int thread_count = 8;
constexpr int rounds = 40;
// Every so many rounds a thread's info record logs a record of its own while
// its message is formatted.
constexpr int nesting_period = 5;

constexpr std::array<Level, 5> all_levels = {Level::Error, Level::Warn, Level::Info, Level::Debug,
                                             Level::Trace};

// Threads of even number log for a module that these filter rules limit to
// info; threads of odd number for one that they let through at every level.
constexpr std::string_view filter_rules = "info,odd=trace";
std::string_view target_of(int thread) { return thread % 2 == 0 ? "even::worker" : "odd::worker"; }
bool passes(int thread, Level level) {
    return thread % 2 == 1 || limit_admits(LevelLimit::Info, level);
}

// Up to some 9,000 bytes, so that many lines are longer than a pipe's
// atomic write; one letter per thread, so that a mix would show.
std::string payload(int thread, Level level, int round) {
    const auto length =
        static_cast<std::size_t>((round * 997 + static_cast<int>(level) * 131) % 9001);
    return std::string(length, static_cast<char>('a' + thread));
}

std::string message_text(int thread, Level level, int round) {
    return "t" + std::to_string(thread) + " " + std::string(level_word(level)) + " r" +
           std::to_string(round) + " " + payload(thread, level, round);
}

std::string inner_message_text(int thread, int round) {
    return "t" + std::to_string(thread) + " inner r" + std::to_string(round);
}

std::string line_of(int thread, Level level, std::string_view message) {
    return std::string(level_word(level)) + " [" + std::string(target_of(thread)) + "] " +
           std::string(message);
}

struct Message {
    int thread;
    Level level;
    int round;
    bool nests;
};

void log_if_enabled(Level level, std::string_view target, LogMessage message) {
    if (level_enabled(level)) emit(LogRecord{level, target, target, message});
}

bool write_inner(const void* context, TextSink& out) {
    const auto& message = *static_cast<const Message*>(context);
    return out.write(inner_message_text(message.thread, message.round));
}

bool write_message(const void* context, TextSink& out) {
    const auto& message = *static_cast<const Message*>(context);
    if (message.nests)
        log_if_enabled(Level::Warn, target_of(message.thread), LogMessage(&message, write_inner));
    return out.write(message_text(message.thread, message.level, message.round));
}

void log_everything(int thread) {
    for (int round = 0; round < rounds; ++round) {
        for (Level level : all_levels) {
            const Message message{thread, level, round,
                                  level == Level::Info && round % nesting_period == 0};
            log_if_enabled(level, target_of(thread), LogMessage(&message, write_message));
        }
    }
}

// The text on standard error taken apart again: all lines in their order,
// each thread's lines in its order, and the lines that belong to no thread.
struct Lines {
    std::vector<std::string> all;
    std::map<int, std::vector<std::string>> of_thread;
    std::vector<std::string> strays;
};

Lines split_by_thread(std::string_view text) {
    Lines lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            lines.strays.emplace_back(text);
            break;
        }
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        lines.all.emplace_back(line);
        const std::size_t thread_at = line.find("] t");
        int thread = -1;
        if (thread_at != std::string_view::npos && thread_at + 3 < line.size())
            thread = line[thread_at + 3] - '0';
        if (thread >= 0 && thread < thread_count) {
            lines.of_thread[thread].emplace_back(line);
        } else {
            lines.strays.emplace_back(line);
        }
    }
    return lines;
}

// What thread `thread` must have written, in its order: the nested record
// before the one whose formatting logged it.
std::vector<std::string> expected_lines(int thread) {
    std::vector<std::string> lines;
    for (int round = 0; round < rounds; ++round) {
        for (Level level : all_levels) {
            if (!passes(thread, level)) continue;
            if (level == Level::Info && round % nesting_period == 0) {
                lines.push_back(line_of(thread, Level::Warn, inner_message_text(thread, round)));
            }
            lines.push_back(line_of(thread, level, message_text(thread, level, round)));
        }
    }
    return lines;
}

TEST(LoggingConcurrency, LinesOfManyThreadsArriveWholeInOrderAndComplete) {
    test::StandardErrorCapture standard_error;
    ASSERT_TRUE(standard_error.ready());
    auto filter = parse_log_spec(filter_rules);
    ASSERT_TRUE(filter.ok());
    ASSERT_TRUE(start_logging(std::move(filter).value()).ok()) << "is TOVEL_MIRA_LOG_PALETTE set?";

    std::vector<std::thread> threads;
    for (int thread = 0; thread < thread_count; ++thread)
        threads.emplace_back(log_everything, thread);
    for (auto& thread : threads) thread.join();
    const std::string text = standard_error.finish();

    const Lines lines = split_by_thread(text);
    EXPECT_TRUE(lines.strays.empty()) << lines.strays.size() << " lines of no thread, the first:\n"
                                      << lines.strays.front().substr(0, 200);
    // A nested record is written while the one that logged it holds the
    // stream, so no other thread's line comes between them.
    for (std::size_t i = 0; i < lines.all.size(); ++i) {
        const std::string& line = lines.all[i];
        const std::size_t inner = line.find(" inner r");
        if (inner == std::string::npos) continue;
        const int thread = line[inner - 1] - '0';
        const int round = std::stoi(line.substr(inner + 8));
        const std::string outer =
            line_of(thread, Level::Info, message_text(thread, Level::Info, round));
        EXPECT_TRUE(i + 1 < lines.all.size() && lines.all[i + 1] == outer)
            << "not followed by the record that logged it: " << line;
    }

    for (int thread = 0; thread < thread_count; ++thread) {
        SCOPED_TRACE("thread " + std::to_string(thread));
        const auto found = lines.of_thread.find(thread);
        const std::vector<std::string> written =
            found == lines.of_thread.end() ? std::vector<std::string>{} : found->second;
        const std::vector<std::string> expected = expected_lines(thread);
        // Counts per level first: they say more than the first difference.
        for (Level level : all_levels) {
            const std::string prefix = std::string(level_word(level)) + " [";
            auto count = [&](const std::vector<std::string>& of) {
                return std::count_if(of.begin(), of.end(), [&](const std::string& line) {
                    return line.starts_with(prefix);
                });
            };
            EXPECT_EQ(count(written), count(expected)) << level_word(level) << " lines";
        }
        ASSERT_EQ(written.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_TRUE(written[i] == expected[i])
                << "line " << i << " of the thread differs; written:\n"
                << written[i].substr(0, 200) << "\nexpected:\n"
                << expected[i].substr(0, 200);
        }
    }
}

}  // namespace
}  // namespace tovel_mira::logging
