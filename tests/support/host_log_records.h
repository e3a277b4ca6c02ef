#pragma once
// What the test service "host_log" logs through the host API, in this
// order, and how it reports back: the end-to-end test holds the lines each
// filter must let through against this list.

#include <array>
#include <cstdint>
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

// Line `line` of thread `thread` in "threads" and "crash": the message, long
// enough that a pipe would split it, one letter per thread.
inline std::string host_log_thread_message(int thread, int line) {
    return "t" + std::to_string(thread) + " n" + std::to_string(line) + " " +
           std::string(5000 + line % 1000, static_cast<char>('a' + thread));
}
inline constexpr std::string_view host_log_at_load_message = "logged while loading";

}  // namespace tovel_mira::test
