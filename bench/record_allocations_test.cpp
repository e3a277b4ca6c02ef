// The record path of the plain format costs no heap allocation once the
// sink's line buffer has grown to the longest line, the coloured format
// costs only what its styled texts cost (the plain twin of its line, which
// the debugger output gets, adds nothing), and a record that the module
// rules refuse costs none at all; and so do the host API's records.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counting_allocator.h"
#include "logging/emit.h"
#include "logging/host_record.h"
#include "logging/line_format.h"
#include "logging/log_filter.h"
#include "logging/stream_sink.h"
#include "support/logging_fakes.h"

namespace tovel_mira::bench {
namespace {

using logging::Level;
using logging::LineFormat;
using logging::LogRecord;
using test::record_of;

constexpr int records_per_case = 100;

struct SinkUnderTest {
    test::CountingStream stream;
    logging::SharedPalette palette;
    logging::StreamSink sink;

    explicit SinkUnderTest(std::string_view filter)
        : sink(test::filter_of(filter), LineFormat::Plain, stream, palette) {}
};

TEST(CountingAllocator, SeesAllocationsOfTheProgram) {
    // Without this, a replacement that was not linked in would make every
    // check below pass by counting nothing.
    const AllocationWindow window;
    std::string grown(1000, 'x');
    EXPECT_EQ(window.allocations(), 1u);
}

struct PlainCase {
    const char* name;
    std::size_t message_length;
};

class PlainRecordPath : public testing::TestWithParam<PlainCase> {};

TEST_P(PlainRecordPath, AllocatesNothingOnceTheBufferHasGrown) {
    SinkUnderTest under_test(logging::DEFAULT_LOG_SPEC);
    const std::string message(GetParam().message_length, 'm');
    const LogRecord record = record_of(Level::Error, message);
    under_test.sink.log_record(record);  // may grow the buffer, once

    const AllocationWindow window;
    for (int i = 0; i < records_per_case; ++i) under_test.sink.log_record(record);
    EXPECT_EQ(window.allocations(), 0u);

    // Every record went through the filter and out as a whole line.
    const std::size_t line_length =
        std::string_view("ERROR [tovel_mira] ").size() + message.size() + 1;
    EXPECT_EQ(under_test.stream.writes(), records_per_case + 1u);
    EXPECT_EQ(under_test.stream.bytes(), (records_per_case + 1u) * line_length);
}

INSTANTIATE_TEST_SUITE_P(MessageLengths, PlainRecordPath,
                         testing::Values(PlainCase{"short", 20}, PlainCase{"long", 10000}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(PlainRecordPath, ShorterLinesAfterALongOneAllocateNothing) {
    SinkUnderTest under_test(logging::DEFAULT_LOG_SPEC);
    std::vector<std::string> messages;
    for (std::size_t length = 0; length < 5000; length += 97) messages.emplace_back(length, 's');
    under_test.sink.log_record(record_of(Level::Error, std::string(5000, 'l')));

    const AllocationWindow window;
    for (const std::string& message : messages)
        under_test.sink.log_record(record_of(Level::Error, message));
    EXPECT_EQ(window.allocations(), 0u);
    EXPECT_EQ(under_test.stream.writes(), messages.size() + 1);
}

class ColouredRecordPath : public testing::TestWithParam<PlainCase> {};

TEST_P(ColouredRecordPath, CostsWhatItsFormatCostsAndNothingMore) {
    // The coloured format allocates its two styled texts for every record.
    // The plain twin that the debugger output gets must add nothing once
    // its buffer has grown.
    test::CountingStream stream;
    const logging::SharedPalette palette;
    logging::StreamSink sink(test::filter_of(logging::DEFAULT_LOG_SPEC), LineFormat::Coloured,
                             stream, palette);
    const std::string message(GetParam().message_length, 'm');
    const LogRecord record = record_of(Level::Error, message);
    sink.log_record(record);  // may grow the buffers, once

    std::string line;
    line.reserve(2 * message.size() + 100);
    const AllocationWindow format_window;
    for (int i = 0; i < records_per_case; ++i) {
        line.clear();
        logging::StringSink out(line);
        EXPECT_TRUE(logging::coloured_format(record, out, palette));
    }
    const std::uint64_t format_allocations = format_window.allocations();

    const AllocationWindow window;
    for (int i = 0; i < records_per_case; ++i) sink.log_record(record);
    EXPECT_EQ(window.allocations(), format_allocations);
    EXPECT_EQ(stream.writes(), records_per_case + 1u);
}

INSTANTIATE_TEST_SUITE_P(MessageLengths, ColouredRecordPath,
                         testing::Values(PlainCase{"short", 20}, PlainCase{"long", 10000}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(RefusedRecord, RefusedByTheModuleRulesAllocatesNothing) {
    SinkUnderTest under_test("warn,tovel_mira::service=trace");
    const LogRecord refused{Level::Info, "tovel_mira::logging", "tovel_mira::logging",
                            logging::LogMessage("not written")};
    const AllocationWindow window;
    for (int i = 0; i < records_per_case; ++i) under_test.sink.log_record(refused);
    EXPECT_EQ(window.allocations(), 0u);
    EXPECT_EQ(under_test.stream.writes(), 0u);
}

// The host API's records, through a sink installed for them (once per
// process): a plain record of valid UTF-8 allocates nothing once the line
// buffer has grown, and a refused one nothing at all.
TEST(HostRecordPath, APlainRecordAndARefusedOneAllocateNothing) {
    static SinkUnderTest* const installed = new SinkUnderTest("info,my_service::quiet=off");
    ASSERT_TRUE(logging::install_sink(installed->sink));
    logging::set_emission_limit(logging::LevelLimit::Info);
    struct Case {
        const char* name;
        std::int32_t level;
        std::string_view target;
        std::size_t writes;  // per record
    };
    const std::string message = "heartbeat 12, all well \xE2\x82\xAC";
    const std::vector<Case> cases = {
        {"written", 3, "my_service", 1},
        {"refused by the maximum level", 4, "my_service", 0},
        {"refused by a module rule", 3, "my_service::quiet", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logging::log_host_record(c.level, c.target.data(), c.target.size(), message.data(),
                                 message.size());
        const std::size_t writes_before = installed->stream.writes();
        const AllocationWindow window;
        for (int i = 0; i < records_per_case; ++i) {
            logging::log_host_record(c.level, c.target.data(), c.target.size(), message.data(),
                                     message.size());
        }
        EXPECT_EQ(window.allocations(), 0u);
        EXPECT_EQ(installed->stream.writes() - writes_before, records_per_case * c.writes);
    }
    logging::set_emission_limit(logging::LevelLimit::Off);
}

}  // namespace
}  // namespace tovel_mira::bench
