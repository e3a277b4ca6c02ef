#pragma once
// The log sink that writes each record that the log filter lets
// through as one line on an output stream, and reports its own failures on
// the same stream.

#include <optional>
#include <shared_mutex>
#include <string>

#include "logging/emit.h"
#include "logging/line_buffer.h"
#include "logging/line_format.h"
#include "logging/log_filter.h"
#include "logging/output_stream.h"
#include "logging/shared_palette.h"

namespace tovel_mira::logging {

class StreamSink final : public LogSink {
public:
    // `stream` and `palette` must outlive the sink.
    StreamSink(LogFilterSpec filter, LineFormat format, OutputStream& stream, const SharedPalette& palette);

    // Never fails towards the caller: a line that cannot be written is lost
    // after two Write reports, and the next record is tried normally.
    void log_record(const LogRecord& record) override;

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

    // Nothing takes the exclusive side: the filter rules never change after
    // the start. The lock keeps that a rule of the type, not luck.
    mutable std::shared_mutex filter_lock_;
    LogFilterSpec filter_;
    LineFormat format_;
    OutputStream& stream_;
    const SharedPalette& palette_;
    ReusableLineBuffer line_buffer_;  // guarded by the stream lock
};

}  // namespace tovel_mira::logging
