#pragma once
// What the logging's tests and benchmarks put in place of the process's
// standard error and debugger output, and the filters and records they
// hand a sink.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logging/debug_output.h"
#include "logging/log_filter.h"
#include "logging/output_stream.h"
#include "logging/record.h"

namespace tovel_mira::test {

// Keeps each write_all apart; refuses the next `failures` calls with
// `code`, keeping what it refused apart too. With `is_present` false it
// says it leads nowhere, as a standard error that the process was not
// given, and still keeps what it is handed.
class RecordingStream final : public logging::OutputStream {
public:
    Result<void, platform::OsError> write_all(std::string_view bytes) override {
        if (failures > 0) {
            --failures;
            refused.emplace_back(bytes);
            return fail(platform::OsError{code});
        }
        writes.emplace_back(bytes);
        return {};
    }
    bool present() override { return is_present; }

    std::vector<std::string> writes;
    std::vector<std::string> refused;
    int failures = 0;
    std::int32_t code = 28;
    bool is_present = true;
};

// Keeps each line handed to the debugger output apart.
class RecordingDebugOutput final : public logging::DebugOutput {
public:
    void write_line(std::string_view line) override { lines.emplace_back(line); }

    std::vector<std::string> lines;
};

// Takes every write and keeps only how many there were and their length,
// so that the record path is measured without a system call and a check
// can still see what reached the stream.
class CountingStream final : public logging::OutputStream {
public:
    Result<void, platform::OsError> write_all(std::string_view bytes) override {
        ++writes_;
        bytes_ += bytes.size();
        return {};
    }

    std::size_t writes() const { return writes_; }
    std::size_t bytes() const { return bytes_; }

private:
    std::size_t writes_ = 0;
    std::size_t bytes_ = 0;
};

// The filter that `text` parses to. A text that does not parse is a mistake
// in the test itself, and the program stops at once.
inline logging::LogFilterSpec filter_of(std::string_view text) {
    auto filter = logging::parse_log_spec(text);
    if (!filter) {
        std::fprintf(stderr, "filter_of: \"%.*s\" does not parse\n", static_cast<int>(text.size()),
                     text.data());
        std::abort();
    }
    return std::move(filter).value();
}

// A record whose target and module path are both `module`.
inline logging::LogRecord record_of(logging::Level level, std::string_view message,
                                    std::string_view module = "tovel_mira") {
    return logging::LogRecord{level, module, module, logging::LogMessage(message)};
}

}  // namespace tovel_mira::test
