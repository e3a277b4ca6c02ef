#pragma once
// A log record as it travels from a call site to the sink. Its message text
// is produced only when someone needs it: the message filter and the line
// format each ask for it.

#include <optional>
#include <string>
#include <string_view>

#include "logging/level.h"

namespace tovel_mira::logging {

// Where formatted text goes. write() returns false when the destination
// failed; the producer then stops.
class TextSink {
public:
    virtual bool write(std::string_view text) = 0;

protected:
    ~TextSink() = default;
};

// Collects text into a string; never fails.
class StringSink final : public TextSink {
public:
    explicit StringSink(std::string& out) : out_(out) {}
    bool write(std::string_view text) override {
        out_.append(text);
        return true;
    }

private:
    std::string& out_;
};

class LogMessage {
public:
    // Writes the message into `out`; false when formatting or `out` failed.
    using Writer = bool (*)(const void* context, TextSink& out);

    // A fixed text; `literal` must outlive the record.
    explicit LogMessage(std::string_view literal) : literal_(literal) {}
    LogMessage(const void* context, Writer writer) : context_(context), writer_(writer) {}

    bool write_to(TextSink& out) const {
        return writer_ ? writer_(context_, out) : out.write(literal_);
    }

private:
    std::string_view literal_;
    const void* context_ = nullptr;
    Writer writer_ = nullptr;
};

// Whether a record's line goes to the debugger output too.
enum class DebuggerCopy {
    Always,
    // Only when the stream leads nowhere: for records whose copy would cost
    // more than the line's own write (the service's, which may be many).
    WithoutStream,
};

struct LogRecord {
    Level level;
    std::string_view target;
    std::optional<std::string_view> module_path;
    LogMessage message;
    DebuggerCopy debugger_copy = DebuggerCopy::Always;
};

}  // namespace tovel_mira::logging
