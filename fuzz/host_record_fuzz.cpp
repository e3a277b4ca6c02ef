// Records of the host API: whatever level, target and message a library
// passes, through the table the launcher exports.
//
// Input: one byte of flags (bit 0: a null target, bit 1: a null message,
// each then with the length its text would have had), four bytes of the
// level (little-endian), then the target, a zero byte and the message.
// Each record must come out as at most one whole line of valid UTF-8 that
// shows its target and message as the lossy decoder reads them, and
// log_enabled must agree with whether it did.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/utf.h"
#include "fuzz_check.h"
#include "logging/emit.h"
#include "logging/host_record.h"
#include "logging/stream_sink.h"
#include "main/host_api.h"
#include "support/logging_fakes.h"

namespace tovel_mira::fuzz {
namespace {

using logging::Level;

// The rules the records meet: a prefix rule, a longer one that turns a
// part of it off, and a limit for everything else.
constexpr std::string_view rules = "debug,my_=trace,my_service::quiet=off";

test::RecordingStream& installed_stream() {
    static test::RecordingStream* const stream = [] {
        auto* made = new test::RecordingStream();
        static const logging::SharedPalette palette;
        static logging::StreamSink sink(test::filter_of(rules), logging::LineFormat::Plain, *made,
                                        palette);
        FUZZ_REQUIRE(logging::install_sink(sink));
        logging::set_emission_limit(logging::LevelLimit::Trace);
        return made;
    }();
    return *stream;
}

bool admitted(Level level, std::string_view target) {
    if (target.starts_with("my_service::quiet")) return false;
    if (target.starts_with("my_")) return true;
    return level <= Level::Debug;
}

}  // namespace
}  // namespace tovel_mira::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovel_mira;
    using namespace tovel_mira::fuzz;
    if (size < 5) return 0;
    const std::uint8_t flags = data[0];
    const auto level = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(data[1]) | static_cast<std::uint32_t>(data[2]) << 8 |
        static_cast<std::uint32_t>(data[3]) << 16 | static_cast<std::uint32_t>(data[4]) << 24);
    std::string_view rest = as_text(data + 5, size - 5);
    const std::string target(take_until(rest, '\0'));
    const std::string message(rest);
    const bool null_target = (flags & 1) != 0;
    const bool null_message = (flags & 2) != 0;
    const char* target_data = null_target ? nullptr : target.data();
    const char* message_data = null_message ? nullptr : message.data();

    test::RecordingStream& stream = installed_stream();
    stream.writes.clear();
    const struct tovel_mira_host* host = tovel_mira_host();
    const int32_t enabled = host->log_enabled(level, target_data, target.size());
    host->log(level, target_data, target.size(), message_data, message.size());

    const std::optional<Level> record_level = logging::host_level(level);
    const bool target_readable = !null_target || target.empty();
    const bool message_readable = !null_message || message.empty();
    const std::string shown_target = utf::from_utf8_lossy(target).text;
    const bool passes = record_level && target_readable && admitted(*record_level, shown_target);
    FUZZ_REQUIRE(enabled == (passes ? 1 : 0));
    if (!passes || !message_readable) {
        FUZZ_REQUIRE(stream.writes.empty());
        return 0;
    }
    FUZZ_REQUIRE(stream.writes.size() == 1);
    const std::string& line = stream.writes[0];
    const std::string expected = std::string(logging::level_word(*record_level)) + " [" +
                                 (shown_target.empty() ? "<unnamed>" : shown_target) + "] " +
                                 utf::from_utf8_lossy(message).text + "\n";
    FUZZ_REQUIRE(line == expected);
    return 0;
}
