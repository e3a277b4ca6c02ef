#include "logging/stream_sink.h"

#include <optional>
#include <string>

#include "logging/logging_error.h"
#include "platform/os_error_record.h"

namespace tovel_mira::logging {

namespace {

// A message's formatting says only that it failed, not why.
constexpr std::string_view format_failure = "Error";

}  // namespace

StreamSink::StreamSink(LogFilterSpec filter, LineFormat format, OutputStream& stream,
                       const SharedPalette& palette, DebugOutput& debug_output)
    : filter_(std::move(filter)),
      format_(format),
      stream_(stream),
      palette_(palette),
      debug_output_(debug_output) {}

void StreamSink::log_record(const LogRecord& record) {
    const Verdict verdict = check_filter(record);
    if (!verdict.passes) return;
    // The line shows the very text that the pattern was checked against.
    const LogRecord line_record =
        verdict.message
            ? LogRecord{record.level, record.target, record.module_path,
                        LogMessage(&*verdict.message, write_formatted), record.debugger_copy}
            : record;
    if (auto written = write_line(line_record); !written) {
        report_logging_error(stream_, LoggingErrorCode::Write, "writing log line failed",
                             platform::os_error_record(written.error()));
    }
}

bool StreamSink::admits(Level level, std::string_view target) const {
    std::shared_lock reading(filter_lock_);
    return filter_.allows(level, target);
}

bool StreamSink::write_formatted(const void* context, TextSink& out) {
    const auto& message = *static_cast<const FormattedMessage*>(context);
    return out.write(message.text) && message.complete;
}

StreamSink::Verdict StreamSink::check_filter(const LogRecord& record) const {
    bool check_message = false;
    {
        std::shared_lock reading(filter_lock_);
        if (!filter_.allows(record.level, record.target)) return {false, std::nullopt};
        check_message = filter_.has_message_pattern();
    }
    if (!check_message) return {true, std::nullopt};
    // Formatted outside the lock: the message may log a record of its own,
    // which takes the lock again on this thread. A message that fails to
    // format is judged by what it produced.
    FormattedMessage message{{}, false};
    StringSink sink(message.text);
    message.complete = record.message.write_to(sink);
    std::shared_lock reading(filter_lock_);
    if (!filter_.message_passes(message.text)) return {false, std::nullopt};
    return {true, std::move(message)};
}

Result<void, platform::OsError> StreamSink::write_line(const LogRecord& record) {
    // Held from the start of formatting to the end of the write, so that the
    // lines of different threads never interleave.
    std::lock_guard stream_lock(stream_.lock());
    LineBuffer buffer(line_buffer_);
    StringSink line(buffer.bytes());
    // The debugger output never gets escape sequences: a coloured line is
    // made together with its plain twin.
    std::optional<LineBuffer> plain_twin;
    if (format_ == LineFormat::Coloured) plain_twin.emplace(plain_line_buffer_);
    std::string& plain = plain_twin ? plain_twin->bytes() : buffer.bytes();
    StringSink plain_line(plain);
    if (!format_line(format_, record, line, palette_, plain_twin ? &plain_line : nullptr)) {
        report_logging_error(stream_, LoggingErrorCode::Format, "formatting failed",
                             format_failure);
    }
    buffer.bytes() += '\n';
    if (plain_twin) plain += '\n';
    // Before standard error, which may block, refuse the line or not exist.
    if (record.debugger_copy == DebuggerCopy::Always || !stream_.present())
        debug_output_.write_line(plain);
    auto written = stream_.write_all(buffer.bytes());
    if (!written) {
        report_logging_error(stream_, LoggingErrorCode::Write, "writing failed",
                             platform::os_error_record(written.error()));
    }
    return written;
}

}  // namespace tovel_mira::logging
