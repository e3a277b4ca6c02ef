// The second destination of the sink's lines: the debugger output gets every
// line that standard error gets, always plain, whatever became of the write
// to standard error; and nothing that the filter refuses.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "logging/stream_sink.h"
#include "support/logging_fakes.h"

namespace tovel_mira::logging {
namespace {

using test::filter_of;
using test::record_of;
using test::RecordingDebugOutput;
using test::RecordingStream;

// A sink of `filter` in `format` whose stream and debugger output keep
// what they get.
struct RecordedSink {
    RecordedSink(std::string_view filter, LineFormat format)
        : sink(filter_of(filter), format, stream, palette, debug_output) {}

    RecordingStream stream;
    RecordingDebugOutput debug_output;
    const SharedPalette palette;
    StreamSink sink;
};

const LineFormat both_formats[] = {LineFormat::Plain, LineFormat::Coloured};

const char* name_of(LineFormat format) {
    return format == LineFormat::Plain ? "plain" : "coloured";
}

TEST(DebugOutputOfTheSink, GetsEveryWrittenLinePlainInEitherFormat) {
    const std::string failure_line =
        "ERROR [tovel_mira] start_service error: \"Tovel mira library not found\"\n";
    for (const LineFormat format : both_formats) {
        SCOPED_TRACE(name_of(format));
        RecordedSink recorded("info", format);

        recorded.sink.log_record(
            record_of(Level::Error, "start_service error: \"Tovel mira library not found\""));
        recorded.sink.log_record(record_of(Level::Warn, "two\nlines"));
        recorded.sink.log_record(LogRecord{Level::Info, "t", std::nullopt, LogMessage("")});

        EXPECT_EQ(recorded.debug_output.lines,
                  (std::vector<std::string>{failure_line, "WARN [tovel_mira] two\nlines\n",
                                            "INFO [<unnamed>] \n"}));
        ASSERT_EQ(recorded.stream.writes.size(), 3u);
        // A plain sink hands both outputs the same bytes; a coloured one
        // keeps its escape sequences for standard error.
        EXPECT_EQ(recorded.stream.writes[0] == failure_line, format == LineFormat::Plain)
            << recorded.stream.writes[0];
    }
}

TEST(DebugOutputOfTheSink, GetsNothingThatTheFilterRefuses) {
    struct Case {
        const char* filter;
        Level level;
        const char* message;
    };
    const Case cases[] = {
        {"info", Level::Debug, "m"},                    // above the rule's limit
        {"tovel_mira=off,info", Level::Error, "m"},     // the module's own rule
        {"off", Level::Error, "m"},                     // nothing at all
        {"info/start_service", Level::Error, "other"},  // the message pattern
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        RecordedSink recorded(c.filter, LineFormat::Plain);
        recorded.sink.log_record(record_of(c.level, c.message));
        EXPECT_EQ(recorded.debug_output.lines, std::vector<std::string>{});
        EXPECT_EQ(recorded.stream.writes, std::vector<std::string>{});
    }
}

TEST(DebugOutputOfTheSink, GetsTheLineWhenStandardErrorRefusesItAndNoneOfTheReports) {
    for (const LineFormat format : both_formats) {
        SCOPED_TRACE(name_of(format));
        RecordedSink recorded("info", format);
        recorded.stream.failures = 3;  // the line and both of its reports

        recorded.sink.log_record(record_of(Level::Error, "lost on standard error"));
        recorded.sink.log_record(record_of(Level::Error, "written to both"));

        EXPECT_EQ(recorded.debug_output.lines,
                  (std::vector<std::string>{"ERROR [tovel_mira] lost on standard error\n",
                                            "ERROR [tovel_mira] written to both\n"}));
        EXPECT_EQ(recorded.stream.writes.size(), 1u);
    }
}

// A message whose formatting logs another record through the same sink.
struct NestingMessage {
    StreamSink* sink;
    const LogRecord* inner;
    std::string_view text;
    mutable int formatted = 0;
};

bool write_nesting(const void* context, TextSink& out) {
    const auto& message = *static_cast<const NestingMessage*>(context);
    ++message.formatted;
    message.sink->log_record(*message.inner);
    return out.write(message.text);
}

TEST(DebugOutputOfTheSink, ARecordLoggedWhileFormattingAnotherComesOutOnceAndFirst) {
    // The plain twin of a coloured line comes from the one formatting of
    // the message: formatting it again would log the inner record twice.
    for (const LineFormat format : both_formats) {
        SCOPED_TRACE(name_of(format));
        RecordedSink recorded("trace", format);
        const LogRecord inner = record_of(Level::Info, "inner");
        const NestingMessage outer_message{&recorded.sink, &inner, "outer"};

        recorded.sink.log_record(
            LogRecord{Level::Info, "t", "t", LogMessage(&outer_message, write_nesting)});
        recorded.sink.log_record(record_of(Level::Info, "after"));

        EXPECT_EQ(outer_message.formatted, 1);
        EXPECT_EQ(recorded.debug_output.lines,
                  (std::vector<std::string>{"INFO [tovel_mira] inner\n", "INFO [t] outer\n",
                                            "INFO [tovel_mira] after\n"}));
        EXPECT_EQ(recorded.stream.writes.size(), 3u);
    }
}

bool fail_after_partial(const void*, TextSink& out) { return out.write("partial") && false; }

TEST(DebugOutputOfTheSink, GetsWhatWasFormattedOfAMessageThatFailed) {
    for (const LineFormat format : both_formats) {
        SCOPED_TRACE(name_of(format));
        RecordedSink recorded("info", format);

        recorded.sink.log_record(
            LogRecord{Level::Error, "t", "m", LogMessage(nullptr, fail_after_partial)});

        EXPECT_EQ(recorded.debug_output.lines, std::vector<std::string>{"ERROR [m] partial\n"});
    }
}

TEST(DebugOutputOfTheSink, ThreadsHandOverWholeLines) {
    // Its debugger output is guarded by the sink's stream lock.
    RecordedSink recorded("info", LineFormat::Coloured);
    const std::vector<std::string> messages = {"first thread", "second thread", "third thread"};
    std::vector<std::thread> threads;
    for (const auto& message : messages) {
        threads.emplace_back([&recorded, &message] {
            for (int i = 0; i < 50; ++i) recorded.sink.log_record(record_of(Level::Warn, message));
        });
    }
    for (auto& thread : threads) thread.join();

    ASSERT_EQ(recorded.debug_output.lines.size(), messages.size() * 50);
    for (const std::string& line : recorded.debug_output.lines) {
        bool known = false;
        for (const auto& message : messages)
            known = known || line == "WARN [tovel_mira] " + message + "\n";
        EXPECT_TRUE(known) << line;
    }
}

TEST(LineFormat, TheColouredFormatsPlainTwinIsThePlainLine) {
    // Styles of every kind, a plain one included, and a message that holds
    // what the styles are made of.
    const SharedPalette palette(Palette({true, 196}, {false, 208}, {}, {true, 27}, {false, 8}));
    for (const Level level : {Level::Error, Level::Warn, Level::Info, Level::Debug, Level::Trace}) {
        SCOPED_TRACE(level_word(level));
        const LogRecord record{level, "t", "a::b", LogMessage("\x1b[0m [x] \x1b[1;38;5;9mm")};
        std::string coloured;
        std::string twin;
        StringSink coloured_sink(coloured);
        StringSink twin_sink(twin);
        EXPECT_TRUE(coloured_format(record, coloured_sink, palette, &twin_sink));

        std::string plain;
        StringSink plain_sink(plain);
        EXPECT_TRUE(plain_format(record, plain_sink));
        EXPECT_EQ(twin, plain);
        std::string alone;
        StringSink alone_sink(alone);
        EXPECT_TRUE(coloured_format(record, alone_sink, palette));
        EXPECT_EQ(coloured, alone) << "the twin changed the coloured line";
    }
}

}  // namespace
}  // namespace tovel_mira::logging
