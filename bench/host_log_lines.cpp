// Lines per second through the host API's log function, side by side with
// the limit, a loop of raw writes of the same lines (one write system call
// per line), and natively with spdlog's multi-threaded standard-error sink
// writing the same lines; and the debugger-output copy's cost per line
// against the line's write. The destination is this process's standard
// error, pointed at a pipe (drained by a thread that discards what it
// reads) or at a file. The modes take turns, round after round, and each
// figure is the median of its rounds.
//
//   bench_host_log_lines pipe|file THREADS LINES_PER_THREAD ROUNDS

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "logging/log_filter.h"
#include "logging/start_logging.h"
#include "main/host_api.h"
#include "platform/platform.h"

#ifdef TOVEL_MIRA_BENCH_SPDLOG
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#endif

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using namespace tovel_mira;
using Clock = std::chrono::steady_clock;

constexpr std::string_view target = "bench";
constexpr std::string_view prefix = "INFO [bench] ";

// The message of one line: some 60 bytes, as a service's heartbeat.
std::string_view message_of(char (&buffer)[96], int thread, int line) {
    char* end = buffer;
    const std::string_view head = "heartbeat of worker ";
    end = std::copy(head.begin(), head.end(), end);
    end = std::to_chars(end, buffer + 20 + 12, thread).ptr;
    const std::string_view middle = ", beat number ";
    end = std::copy(middle.begin(), middle.end(), end);
    end = std::to_chars(end, end + 12, line).ptr;
    const std::string_view tail = ", all well";
    end = std::copy(tail.begin(), tail.end(), end);
    return {buffer, static_cast<std::size_t>(end - buffer)};
}

// One thread's work in a mode: write `lines` lines.
using Writer = std::function<void(int thread, int lines)>;

// The whole line as the sink writes it, into a reused string.
void whole_line(std::string& line, int thread, int number) {
    char buffer[96];
    line.assign(prefix);
    line += message_of(buffer, thread, number);
    line += '\n';
}

void raw_writes(int thread, int lines) {
    std::string line;
    for (int i = 0; i < lines; ++i) {
        whole_line(line, thread, i);
        (void)platform::write_all(platform::StdStream::Error, line);
    }
}

void host_log(int thread, int lines) {
    const struct tovel_mira_host* host = tovel_mira_host();
    for (int i = 0; i < lines; ++i) {
        char buffer[96];
        const std::string_view message = message_of(buffer, thread, i);
        host->log(TOVEL_MIRA_LOG_INFO, target.data(), target.size(), message.data(),
                  message.size());
    }
}

// The copy alone, the same plain line the sink hands it.
void debug_output_copies(int thread, int lines) {
    std::string line;
    for (int i = 0; i < lines; ++i) {
        whole_line(line, thread, i);
        platform::write_debug_output(line);
    }
}

#ifdef TOVEL_MIRA_BENCH_SPDLOG
void spdlog_lines(int thread, int lines) {
    static const std::shared_ptr<spdlog::logger> logger = [] {
        auto made = spdlog::stderr_logger_mt(std::string(target));
        // The same bytes as the launcher's line.
        made->set_pattern("INFO [%n] %v");
        return made;
    }();
    for (int i = 0; i < lines; ++i) {
        char buffer[96];
        const std::string_view message = message_of(buffer, thread, i);
        logger->info(fmt::string_view(message.data(), message.size()));
    }
}
#endif

// Seconds for `threads` threads to write `lines` lines each.
double run(const Writer& writer, int threads, int lines) {
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            writer(t, lines);
        });
    }
    const auto start = Clock::now();
    go.store(true);
    for (auto& worker : workers) worker.join();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- Standard error pointed at a pipe or a file ---------------------------

#ifdef _WIN32
using File = HANDLE;
void point_standard_error(File file) { SetStdHandle(STD_ERROR_HANDLE, file); }
bool make_pipe(File& reader, File& writer) {
    return CreatePipe(&reader, &writer, nullptr, 1 << 16) != 0;
}
std::size_t read_some(File file, char* buffer, std::size_t size) {
    DWORD got = 0;
    return ReadFile(file, buffer, static_cast<DWORD>(size), &got, nullptr) ? got : 0;
}
File create_file(const std::filesystem::path& path) {
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}
bool is_open(File file) { return file != INVALID_HANDLE_VALUE; }
#else
using File = int;
void point_standard_error(File file) { ::dup2(file, STDERR_FILENO); }
bool make_pipe(File& reader, File& writer) {
    int ends[2];
    if (::pipe(ends) != 0) return false;
    reader = ends[0];
    writer = ends[1];
    return true;
}
std::size_t read_some(File file, char* buffer, std::size_t size) {
    const ssize_t got = ::read(file, buffer, size);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}
File create_file(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}
bool is_open(File file) { return file >= 0; }
#endif

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: bench_host_log_lines pipe|file THREADS LINES_PER_THREAD ROUNDS\n");
        return 2;
    }
    const std::string destination = argv[1];
    const int threads = std::atoi(argv[2]);
    const int lines = std::atoi(argv[3]);
    const int rounds = std::atoi(argv[4]);

    if (destination == "pipe") {
        File reader{};
        File writer{};
        if (!make_pipe(reader, writer)) return 1;
        std::thread([reader] {
            static char buffer[1 << 16];
            while (read_some(reader, buffer, sizeof buffer) > 0) {
            }
        }).detach();
        point_standard_error(writer);
    } else if (destination == "file") {
        const auto path = std::filesystem::temp_directory_path() / "bench_host_log_lines.out";
        const File file = create_file(path);
        // Else the figures would measure wherever standard error was.
        if (!is_open(file)) return 1;
        point_standard_error(file);
        std::filesystem::remove(path);  // written on while it is open, gone after
    } else {
        return 2;
    }

    auto filter = logging::parse_log_spec("info");
    if (!filter || !logging::start_logging(std::move(filter).value())) return 1;

    struct Mode {
        const char* name;
        Writer writer;
        std::vector<double> rates;
    };
    std::vector<Mode> modes = {{"raw writes", raw_writes, {}},
                               {"log", host_log, {}},
#ifdef TOVEL_MIRA_BENCH_SPDLOG
                               {"spdlog", spdlog_lines, {}},
#endif
                               {"debugger output copy", debug_output_copies, {}}};
    for (Mode& mode : modes) (void)run(mode.writer, threads, lines / 10 + 1);  // warm-up
    for (int round = 0; round < rounds; ++round) {
        for (Mode& mode : modes) {
            const double seconds = run(mode.writer, threads, lines);
            mode.rates.push_back(static_cast<double>(threads) * lines / seconds);
        }
    }
    const double raw = median(modes[0].rates);
    std::printf("%s, %d thread%s, %d lines each, median of %d rounds:\n", destination.c_str(),
                threads, threads == 1 ? "" : "s", lines, rounds);
    for (const Mode& mode : modes) {
        const double rate = median(mode.rates);
        std::printf("  %-22s %12.0f lines/s  %8.1f ns/line  %5.2f x raw\n", mode.name, rate,
                    1e9 / rate, rate / raw);
    }
    return 0;
}
