#pragma once
// The log sink that writes each record that the log filter lets
// through as one line on an output stream, and reports its own failures on
// the same stream. Every line also goes, plain, to the debugger output.

#include <optional>
#include <shared_mutex>
#include <string>

#include "logging/debug_output.h"
#include "logging/emit.h"
#include "logging/line_buffer.h"
#include "logging/line_format.h"
#include "logging/log_filter.h"
#include "logging/output_stream.h"
#include "logging/palette.h"

namespace tovel_mira::logging {

class StreamSink final : public LogSink {
public:
    // `stream`, `palette` and `debug_output` must outlive the sink.
    StreamSink(LogFilterSpec filter, LineFormat format, OutputStream& stream,
               const SharedPalette& palette, DebugOutput& debug_output = process_debug_output());

    // Never fails towards the caller: a line that cannot be written is lost
    // after two Write reports, and the next record is tried normally.
    void log_record(const LogRecord& record) override;

    bool admits(Level level, std::string_view target) const override;

private:
    // A message formatted once for the pattern check, kept for the line: a
    // message that logs a record of its own must do so only once.
    struct FormattedMessage {
        std::string text;
        bool complete = false;  // false when its formatting failed part-way
    };

    // The filter's verdict; `message` holds the text the pattern was
    // checked against, when there is a pattern.
    struct Verdict {
        bool passes = false;
        std::optional<FormattedMessage> message;
    };

    Verdict check_filter(const LogRecord& record) const;
    // A LogMessage writer for a FormattedMessage: writes its text and fails
    // as its formatting did.
    static bool write_formatted(const void* context, TextSink& out);
    Result<void, platform::OsError> write_line(const LogRecord& record);

    // Any thread reads the filter, each read under the shared side, as the
    // palette is read under its own lock. Nothing takes the exclusive side:
    // the filter never changes after the start. Uncontended, the shared
    // side costs two atomic operations per record.
    mutable std::shared_mutex filter_lock_;
    LogFilterSpec filter_;
    LineFormat format_;
    OutputStream& stream_;
    const SharedPalette& palette_;
    DebugOutput& debug_output_;
    ReusableLineBuffer line_buffer_;  // guarded by the stream lock
    // The plain twin of a coloured line; guarded by the stream lock.
    ReusableLineBuffer plain_line_buffer_;
};

}  // namespace tovel_mira::logging
