/*
 * Drives the stream sink with records and checks the bytes that reach its output stream. A record
 * passes the filter rules, has its message formatted through a callback, is matched against the
 * optional pattern and goes out as one line. A recording stream keeps each write apart and can
 * refuse the first few, which shows the sink's own error reports and their order. Further tests
 * cover records logged from inside a message callback, several threads sharing one sink, and the
 * real standard error.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "logging/stream_sink.h"
#include "platform/os_error_record.h"
#include "support/logging_fakes.h"
#include "support/standard_stream.h"

#ifndef _WIN32
#include <fcntl.h>

#include <cstdlib>
#endif

namespace tovel_mira::logging {
namespace {

using test::filter_of;
using test::record_of;
using test::RecordingStream;

// Builds the two lines the sink is expected to write about its own failures: the first names the
// code, the message and the cause, the second points to the matching section of the logging
// document.
std::string report(std::string_view code, std::string_view anchor, std::string_view message,
                   std::string_view cause) {
    return "[tovel_mira::logging][ERRCODE::" + std::string(code) + "] " + std::string(message) +
           ", caused by " + std::string(cause) + "\n    See docs/logging.md#" +
           std::string(anchor) + "\n";
}

// The cause is rendered by the platform's own function, so the expected text follows the system's
// wording instead of fixing it here.
std::string os_cause(std::int32_t code) {
    return platform::os_error_record(platform::OsError{code});
}

// Writes the message in two pieces, so the line must be gathered before it goes out. The && stops
// at the first refused piece and passes the failure on. The context is unused, hence the null
// pointer at the call.
bool write_failure_message(const void*, TextSink& out) {
    return out.write("start_service error: ") && out.write("\"Tovel mira library not found\"");
}

TEST(StreamSink, WritesTheLaunchersFailureRecordByteForByte) {
    struct Case {
        LineFormat format;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {LineFormat::Plain,
         "ERROR [tovel_mira] start_service error: \"Tovel mira library not found\"\n"},
        {LineFormat::Coloured,
         "\x1b[1;38;5;196mERROR\x1b[0m [tovel_mira] \x1b[1;38;5;196mstart_service error: \"Tovel mira library not "
         "found\"\x1b[0m\n"},
    };
    // The sizes guard the expected texts themselves. Colour adds two pairs of a 13-byte start and
    // a 4-byte reset, so 71 + 2 * 17 = 105.
    ASSERT_EQ(cases[0].expected.size(), 71u);
    ASSERT_EQ(cases[1].expected.size(), 105u);
    for (const auto& c : cases) {
        RecordingStream stream;
        const SharedPalette palette;
        StreamSink sink(filter_of(DEFAULT_LOG_SPEC), c.format, stream, palette);
        sink.log_record(LogRecord{Level::Error, "tovel_mira", "tovel_mira",
                                  LogMessage(nullptr, write_failure_message)});
        // Comparing the whole list also proves that the line went out in a single write.
        EXPECT_EQ(stream.writes, std::vector<std::string>{c.expected});
    }
}

TEST(StreamSink, WritesOnlyWhatTheFilterLetsThrough) {
    struct Case {
        std::string filter;
        Level level;
        std::string message;
        bool written;
    };
    // A rule's target matches as a plain prefix, so "tovel" covers tovel_mira, but its spelling
    // must agree, so "tovelMira" does not. "warning" does not act as the warn level: even an error
    // is held back. The text after the slash is a pattern that the message must match in addition
    // to passing the rules.
    const std::vector<Case> cases = {
        {"info", Level::Info, "m", true},
        {"info", Level::Debug, "m", false},
        {"info,tovelMira=debug", Level::Debug, "m", false},
        {"tovel=trace,info", Level::Trace, "m", true},
        {"tovel_mira=off,info", Level::Error, "m", false},
        {"warning", Level::Error, "m", false},
        {"info/start_service", Level::Error, "start_service error: x", true},
        {"info/start_service", Level::Error, "something else", false},
        {"warn/start_service", Level::Info, "start_service error: x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter + " with " + std::string(level_word(c.level)) + " " + c.message);
        RecordingStream stream;
        const SharedPalette palette;
        StreamSink sink(filter_of(c.filter), LineFormat::Plain, stream, palette);
        sink.log_record(record_of(c.level, c.message));
        EXPECT_EQ(stream.writes.size(), c.written ? 1u : 0u);
    }
}

// The counter is mutable because the callback receives its context as a pointer to const.
struct CountedMessage {
    std::string_view text;
    mutable int formatted = 0;
};

bool write_counted(const void* context, TextSink& out) {
    const auto& message = *static_cast<const CountedMessage*>(context);
    ++message.formatted;
    return out.write(message.text);
}

TEST(StreamSink, FormatsTheMessageForThePatternOnlyWhenThereIsOneAndTheRulesAllow) {
    struct Case {
        std::string filter;
        Level level;
        int formatted;
    };
    const std::vector<Case> cases = {
        {"info", Level::Info, 1},    // the line only
        {"info/m", Level::Info, 1},  // once, for the pattern and the line
        {"warn", Level::Info, 0},    // refused by the rules: never built
        {"warn/m", Level::Info, 0},  // the pattern is not consulted
        {"info/x", Level::Info, 1},  // refused by the pattern
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        RecordingStream stream;
        const SharedPalette palette;
        StreamSink sink(filter_of(c.filter), LineFormat::Plain, stream, palette);
        const CountedMessage message{"m"};
        sink.log_record(LogRecord{c.level, "t", "t", LogMessage(&message, write_counted)});
        // Formatting can be costly or have side effects, so the count must never exceed one,
        // whatever the filter.
        EXPECT_EQ(message.formatted, c.formatted);
    }
}

// A message whose formatting logs another record through the same sink.
struct NestingMessage {
    // Both pointers are borrowed: the sink and the inner record must outlive the logging of the
    // message.
    StreamSink* sink;
    const LogRecord* inner;
    std::string_view text;
};

// Re-enters the sink before writing its own text. A sink that held a non-recursive lock or reused
// one shared buffer while formatting would hang or mix the lines here.
bool write_nesting(const void* context, TextSink& out) {
    const auto& message = *static_cast<const NestingMessage*>(context);
    message.sink->log_record(*message.inner);
    return out.write(message.text);
}

TEST(StreamSink, ARecordLoggedWhileFormattingAnotherComesOutFirstAndOnce) {
    struct Case {
        std::string filter;
        std::vector<std::string> writes;
    };
    const std::vector<Case> cases = {
        {"trace",
         {"INFO [tovel_mira] innermost\n", "INFO [t] middle\n", "INFO [t] outer\n",
          "INFO [tovel_mira] after\n"}},
        // With a pattern each message is formatted once, for the check and
        // the line alike, so no nested record is written twice.
        {"trace/.",
         {"INFO [tovel_mira] innermost\n", "INFO [t] middle\n", "INFO [t] outer\n",
          "INFO [tovel_mira] after\n"}},
        // A record the pattern refuses still logged its nested ones while it
        // was being checked.
        {"trace/innermost|after", {"INFO [tovel_mira] innermost\n", "INFO [tovel_mira] after\n"}},
    };
    for (const auto& c : cases) {
        // Both formats must give the same bytes, because the built-in palette leaves info plain.
        for (const LineFormat format : {LineFormat::Plain, LineFormat::Coloured}) {
            SCOPED_TRACE(c.filter);
            RecordingStream stream;
            const SharedPalette palette;
            StreamSink sink(filter_of(c.filter), format, stream, palette);
            // Built from the inside out, since each outer message points to the record it logs.
            // Formatting outer logs middle, which in turn logs innermost, so innermost is the
            // first to be complete.
            const LogRecord innermost = record_of(Level::Info, "innermost");
            const NestingMessage middle_message{&sink, &innermost, "middle"};
            const LogRecord middle{Level::Info, "t", "t",
                                   LogMessage(&middle_message, write_nesting)};
            const NestingMessage outer_message{&sink, &middle, "outer"};
            const LogRecord outer{Level::Info, "t", "t", LogMessage(&outer_message, write_nesting)};

            sink.log_record(outer);
            // A plain record afterwards shows that the nesting left nothing behind in the sink.
            sink.log_record(record_of(Level::Info, "after"));

            EXPECT_EQ(stream.writes, c.writes);
        }
    }
}

TEST(StreamSink, AFailedWriteIsReportedTwiceAndTheNextRecordIsWritten) {
    RecordingStream stream;
    // Only the line itself is refused; both reports then go to the same stream, ahead of the next
    // record.
    stream.failures = 1;
    const SharedPalette palette;
    StreamSink sink(filter_of("info"), LineFormat::Plain, stream, palette);

    sink.log_record(record_of(Level::Error, "lost"));
    sink.log_record(record_of(Level::Error, "kept"));

    EXPECT_EQ(stream.refused, std::vector<std::string>{"ERROR [tovel_mira] lost\n"});
    EXPECT_EQ(stream.writes, (std::vector<std::string>{
                                 report("Write", "write", "writing failed", os_cause(28)),
                                 report("Write", "write", "writing log line failed", os_cause(28)),
                                 "ERROR [tovel_mira] kept\n"}));
}

TEST(StreamSink, ReportsThatCannotBeWrittenAreDropped) {
    RecordingStream stream;
    // A refused report brings no further report, so exactly three writes fail and the fourth, the
    // next record, gets through.
    stream.failures = 3;  // the line and both reports
    const SharedPalette palette;
    StreamSink sink(filter_of("info"), LineFormat::Plain, stream, palette);

    sink.log_record(record_of(Level::Error, "lost"));
    sink.log_record(record_of(Level::Error, "kept"));

    EXPECT_EQ(stream.refused.size(), 3u);
    EXPECT_EQ(stream.writes, std::vector<std::string>{"ERROR [tovel_mira] kept\n"});
}

// Puts out some text and then returns false, which is how a callback signals that formatting
// failed.
bool fail_after_partial(const void*, TextSink& out) { return out.write("partial") && false; }

TEST(StreamSink, AFormattingFailureIsReportedAndThePartialLineWritten) {
    // With a pattern, the message formatted for the check carries its
    // failure on to the line.
    for (const std::string filter : {"info", "info/part"}) {
        for (const LineFormat format : {LineFormat::Plain, LineFormat::Coloured}) {
            SCOPED_TRACE(filter);
            RecordingStream stream;
            // With every level plain, the coloured format adds no sequences, so one expected text
            // serves both formats.
            const SharedPalette palette(Palette({}, {}, {}, {}, {}));
            StreamSink sink(filter_of(filter), format, stream, palette);

            sink.log_record(
                LogRecord{Level::Error, "t", "m", LogMessage(nullptr, fail_after_partial)});

            // The report comes first because the failure shows while the message is being built,
            // before the line is written. The partial line still gets its line feed, and its
            // brackets hold the record's third field, "m", not the target "t".
            EXPECT_EQ(stream.writes, (std::vector<std::string>{
                                         report("Format", "format", "formatting failed", "Error"),
                                         "ERROR [m] partial\n"}));
        }
    }
}

// Hands the bytes over one at a time, giving other threads every chance to
// slip in between: only the sink's stream lock keeps lines whole.
class TricklingStream final : public OutputStream {
public:
    Result<void, platform::OsError> write_all(std::string_view bytes) override {
        for (const char byte : bytes) {
            text.push_back(byte);
            std::this_thread::yield();
        }
        return {};
    }
    // Has no lock of its own, so it may be read only after the writing threads are joined.
    std::string text;
};

TEST(StreamSink, LinesOfDifferentThreadsNeverInterleave) {
    TricklingStream stream;
    const SharedPalette palette;
    StreamSink sink(filter_of("info"), LineFormat::Coloured, stream, palette);
    const std::vector<std::string> messages = {"first thread", "second thread", "third thread",
                                               "fourth thread"};
    std::vector<std::thread> threads;
    for (const auto& message : messages) {
        // The threads hold references into the list of messages, which therefore stays unchanged
        // until they are joined.
        threads.emplace_back([&sink, &message] {
            for (int i = 0; i < 50; ++i) sink.log_record(record_of(Level::Warn, message));
        });
    }
    for (auto& thread : threads) thread.join();

    std::size_t lines = 0;
    for (std::size_t start = 0; start < stream.text.size(); ++lines) {
        const std::size_t end = stream.text.find('\n', start);
        // Must stop the test: without a line feed, end + 1 would wrap to 0 and the loop would
        // start over for ever.
        ASSERT_NE(end, std::string::npos);
        const std::string line = stream.text.substr(start, end - start);
        bool known = false;
        for (const auto& message : messages) {
            known = known || line == "\x1b[1;38;5;208mWARN\x1b[0m [tovel_mira] \x1b[1;38;5;208m" +
                                         message + "\x1b[0m";
        }
        EXPECT_TRUE(known) << line;
        start = end + 1;
    }
    // Four threads with 50 lines each make 200; the check of each line alone would not notice a
    // lost one.
    EXPECT_EQ(lines, messages.size() * 50);
}

#ifndef _WIN32

TEST(StreamSinkDeathTest, AFullStandardErrorLosesTheLineAndTheProcessGoesOn) {
    const SharedPalette palette;
    StreamSink sink(filter_of("info"), LineFormat::Plain, standard_error_stream(), palette);
    // The statement runs in a child process. While the redirect lives, the line and the reports
    // about it go to /dev/full, where writes fail. When its scope ends, standard error is back, so
    // the anchored pattern sees the second line alone. Exit code 3 marks a system without that
    // device, and _Exit skips the normal cleanup at exit.
    EXPECT_EXIT(
        {
            const int full = ::open("/dev/full", O_WRONLY);
            if (full < 0) std::_Exit(3);
            {
                const test::StandardStreamRedirect redirect(test::StandardStream::Error, full);
                sink.log_record(record_of(Level::Error, "lost"));
            }
            sink.log_record(record_of(Level::Error, "written"));
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^ERROR \\[tovel_mira\\] written\n$");
}

#endif

}  // namespace
}  // namespace tovel_mira::logging
