#pragma once
// What the test service "host_log" logs through the host API, in this
// order, and how it reports back: the end-to-end test holds the lines each
// filter must let through against this list, and the lines of its threads,
// as the host API's own test does those of threads of its own, against
// read_host_log_thread_lines.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tovel_mira::test {

// What the service does, from this variable: "records" (or unset) logs
// host_log_records; "threads" logs host_log_thread_lines lines from each of
// host_log_threads threads; "crash" has host_log_threads threads log lines
// of the same form without end, and once one has logged a few, one more
// thread writes to address 0. Except for "crash" it then reports in the record file
// (record_path_variable): for "records", one '1' or '0' per record, the
// answer of log_enabled before it was logged; for "threads", "done". Under
// a host without the API it reports "no host" instead and logs nothing.
inline constexpr const char* host_log_mode_variable = "TOVEL_MIRA_TEST_HOST_LOG";
// When set, the library also logs one record while it is being loaded (in
// DllMain on Windows), before start_service.
inline constexpr const char* host_log_at_load_variable = "TOVEL_MIRA_TEST_HOST_LOG_AT_LOAD";

struct HostLogRecord {
    std::int32_t level;
    std::string_view target;
    std::string_view message;
};

inline constexpr std::array<HostLogRecord, 8> host_log_records = {{
    {1, "my_service", "cannot open the store"},
    {3, "my_service", "heartbeat 1"},
    {4, "my_service::net", "heartbeat 2 sent"},
    {5, "my_service", "trace detail"},
    {4, "tovelMira::worker", "debug of a tovelMira target"},
    {5, "tovelMira::worker", "trace of a tovelMira target"},
    {3, "", "no target"},
    {2, "other", "warning elsewhere"},
}};

inline constexpr int host_log_threads = 4;
inline constexpr int host_log_thread_lines = 200;

// The target of thread `thread` in "threads" and "crash".
inline std::string host_log_thread_target(int thread) {
    return "my_service::t" + std::to_string(thread);
}

// Line `line` of thread `thread` in "threads" and "crash": the message, one
// letter per thread, long enough that a pipe would split it, and of lengths
// up to some 9,000 bytes, past what a console takes in one write.
inline std::string host_log_thread_message(int thread, int line) {
    const std::size_t length =
        5000 +
        (static_cast<std::size_t>(line) * 997 + static_cast<std::size_t>(thread) * 131) % 4001;
    return "t" + std::to_string(thread) + " n" + std::to_string(line) + " " +
           std::string(length, static_cast<char>('a' + thread));
}

// The line the launcher writes for it, logged at level info.
inline std::string host_log_thread_line(int thread, int line) {
    return "INFO [" + host_log_thread_target(thread) + "] " + host_log_thread_message(thread, line);
}

// What a reader finds of the threads' lines in a text.
struct HostLogThreadLines {
    // By thread, how many of its lines came.
    std::map<int, int> lines_of;
    // How many lines are cut, of no thread, or not their thread's next
    // line; the first of them.
    int bad = 0;
    std::string first_bad;
};

// Reads the lines of threads 0 to `threads` - 1 (fewer than ten), each of
// which must be whole and in its thread's order.
inline HostLogThreadLines read_host_log_thread_lines(std::string_view text, int threads) {
    HostLogThreadLines read;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // The thread's digit follows "] t": a line that ends there is cut.
        const std::size_t at = line.find("] t");
        const int thread =
            at == std::string_view::npos || at + 3 >= line.size() ? -1 : line[at + 3] - '0';
        const bool of_a_thread = thread >= 0 && thread < threads;
        if (end == std::string_view::npos || !of_a_thread ||
            line != host_log_thread_line(thread, read.lines_of[thread]++)) {
            if (read.bad++ == 0) read.first_bad = line.substr(0, 200);
        }
    }
    return read;
}
inline constexpr std::string_view host_log_at_load_message = "logged while loading";

}  // namespace tovel_mira::test
