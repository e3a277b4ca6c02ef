// Records of the host API, through a sink installed for this program: a
// stream that keeps each write apart shows what every call wrote, in how
// many writes. The sink can be installed once per process; the first test
// runs before it is.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/emit.h"
#include "logging/host_record.h"
#include "logging/stream_sink.h"
#include "support/logging_fakes.h"

namespace tovel_mira::logging {
namespace {

using test::filter_of;
using test::RecordingDebugOutput;
using test::RecordingStream;

// A text as a library passes it: pointer and length, the pointer possibly
// null whatever the length.
struct Bytes {
    const char* data;
    std::size_t size;
};

Bytes text(std::string_view bytes) { return {bytes.data(), bytes.size()}; }
constexpr Bytes null_text(std::size_t size) { return {nullptr, size}; }

// What the installed sink writes, and what it copies to the debugger output.
struct Installed {
    RecordingStream stream;
    RecordingDebugOutput debug_output;
    SharedPalette palette;
    std::optional<StreamSink> sink;
};

Installed& installed() {
    static Installed* const state = [] {
        auto* made = new Installed();
        made->sink.emplace(filter_of("debug,my_service=trace,my_service::quiet=off"),
                           LineFormat::Plain, made->stream, made->palette, made->debug_output);
        if (!install_sink(*made->sink)) std::abort();
        set_emission_limit(LevelLimit::Trace);
        return made;
    }();
    return *state;
}

// What one call of log wrote: every write, in order.
std::vector<std::string> log_writes(std::int32_t level, Bytes target, Bytes message) {
    Installed& state = installed();
    state.stream.writes.clear();
    state.debug_output.lines.clear();
    log_host_record(level, target.data, target.size, message.data, message.size);
    return state.stream.writes;
}

TEST(HostRecordBeforeTheLoggingStarts, CallsAreAcceptedAndWriteNothing) {
    ASSERT_EQ(detail::installed_sink.load(), nullptr)
        << "a test installed the sink before this one";
    EXPECT_FALSE(host_record_enabled(1, "my_service", 10));
    log_host_record(1, "my_service", 10, "lost", 4);
    // Installing now shows that the record before did not wait for it.
    EXPECT_TRUE(installed().stream.writes.empty());
}

TEST(HostRecord, EachLevelAndTargetAgainstTheRules) {
    struct Case {
        std::int32_t level;
        std::string_view target;
        bool enabled;
    };
    // Rules "debug,my_service=trace,my_service::quiet=off".
    const std::vector<Case> cases = {
        {1, "other", true},
        {4, "other", true},
        {5, "other", false},
        {5, "my_service", true},
        {5, "my_service::net", true},
        {1, "my_service::quiet", false},
        {5, "my_servic", false},
        {4, "", true},
        {5, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " " + std::string(c.target));
        EXPECT_EQ(host_record_enabled(c.level, c.target.data(), c.target.size()), c.enabled);
        const std::vector<std::string> writes = log_writes(c.level, text(c.target), text("m"));
        if (!c.enabled) {
            EXPECT_TRUE(writes.empty());
            continue;
        }
        const std::string shown = c.target.empty() ? "<unnamed>" : std::string(c.target);
        const std::string line =
            std::string(level_word(static_cast<Level>(c.level))) + " [" + shown + "] m\n";
        EXPECT_EQ(writes, std::vector<std::string>{line});
    }
}

// The service's lines go to the debugger output only where standard error
// leads nowhere: there the copy would cost as much as the line's write.
TEST(HostRecord, TheDebuggerOutputGetsTheLineOnlyWithoutAStream) {
    Installed& state = installed();
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "with a stream" : "without a stream");
        state.stream.is_present = present;
        const std::vector<std::string> writes = log_writes(3, text("my_service"), text("m"));
        EXPECT_EQ(writes, std::vector<std::string>{"INFO [my_service] m\n"});
        EXPECT_EQ(state.debug_output.lines,
                  present ? std::vector<std::string>{}
                          : std::vector<std::string>{"INFO [my_service] m\n"});
    }
    state.stream.is_present = true;
}

TEST(HostRecord, TheEmissionLimitRefusesBeforeTheRules) {
    installed();
    set_emission_limit(LevelLimit::Warn);
    EXPECT_FALSE(host_record_enabled(3, "my_service", 10));
    EXPECT_TRUE(log_writes(3, text("my_service"), text("m")).empty());
    EXPECT_TRUE(host_record_enabled(2, "my_service", 10));
    set_emission_limit(LevelLimit::Trace);
}

TEST(HostRecord, BadInputGetsItsDefinedAnswer) {
    struct Case {
        std::string_view name;
        std::int32_t level;
        Bytes target;
        Bytes message;
        bool enabled;
        std::optional<std::string> line;  // nullopt: dropped
    };
    const std::string megabytes(3 << 20, 'x');
    const std::vector<Case> cases = {
        {"level 0", 0, text("my_service"), text("m"), false, std::nullopt},
        {"level 6", 6, text("my_service"), text("m"), false, std::nullopt},
        {"level -1", -1, text("my_service"), text("m"), false, std::nullopt},
        {"level INT32_MIN", INT32_MIN, text("my_service"), text("m"), false, std::nullopt},
        {"level INT32_MAX", INT32_MAX, text("my_service"), text("m"), false, std::nullopt},
        {"null target with a length", 3, null_text(4), text("m"), false, std::nullopt},
        {"null message with a length", 3, text("my_service"), null_text(1), true, std::nullopt},
        {"null target", 3, null_text(0), text("m"), true, "INFO [<unnamed>] m\n"},
        {"empty target", 3, text(""), text("m"), true, "INFO [<unnamed>] m\n"},
        {"null message", 3, text("my_service"), null_text(0), true, "INFO [my_service] \n"},
        {"length short of the terminator",
         3,
         text("my_service"),
         {"hello world", 5},
         true,
         "INFO [my_service] hello\n"},
        {"invalid target", 3, text("my_\xff\xfe"), text("m"), true,
         "INFO [my_\xEF\xBF\xBD\xEF\xBF\xBD] m\n"},
        // The replaced target is what the rules see: U+FFFD still begins
        // with "my_service" here.
        {"invalid byte inside the target", 5, text("my_service\x80x"), text("m"), true,
         "TRACE [my_service\xEF\xBF\xBDx] m\n"},
        {"invalid message", 3, text("t"), text("a\xC0\x80z"), true,
         "INFO [t] a\xEF\xBF\xBD\xEF\xBF\xBDz\n"},
        {"truncated sequence at the end", 3, text("t"), text("ab\xE2\x82"), true,
         "INFO [t] ab\xEF\xBF\xBD\n"},
        {"surrogate encoded in UTF-8", 3, text("t"), text("\xED\xA0\x80!"), true,
         "INFO [t] \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!\n"},
        {"valid multi-byte text", 3, text("t\xC3\xA9"), text("\xE2\x82\xAC \xF0\x9F\x98\x80"), true,
         "INFO [t\xC3\xA9] \xE2\x82\xAC \xF0\x9F\x98\x80\n"},
        {"line breaks", 3, text("t"), text("one\ntwo\r\nthree\n"), true,
         "INFO [t] one\ntwo\r\nthree\n\n"},
        {"NUL inside", 3, text("t"), {"a\0b", 3}, true, std::string("INFO [t] a\0b\n", 13)},
        {"megabytes", 3, text("t"), text(megabytes), true, "INFO [t] " + megabytes + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(host_record_enabled(c.level, c.target.data, c.target.size), c.enabled);
        const std::vector<std::string> writes = log_writes(c.level, c.target, c.message);
        if (!c.line) {
            EXPECT_TRUE(writes.empty());
            continue;
        }
        // One write per line, however long.
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_TRUE(writes[0] == *c.line) << writes[0].substr(0, 100);
    }
}

}  // namespace
}  // namespace tovel_mira::logging
