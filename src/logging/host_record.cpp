#include "logging/host_record.h"

#include <string>

#include "common/utf.h"
#include "logging/emit.h"
#include "logging/record.h"

namespace tovel_mira::logging {

namespace {

constexpr std::string_view replacement_utf8 = "\xEF\xBF\xBD";

bool is_ascii(char byte) { return static_cast<unsigned char>(byte) < 0x80; }

// Writes `bytes` with each ill-formed sequence (its maximal subpart) as
// U+FFFD. Well-formed text goes out in one piece, so the common case copies
// nothing on the way.
bool write_repaired(std::string_view bytes, TextSink& out) {
    std::size_t run_start = 0;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (is_ascii(bytes[pos])) {
            ++pos;
            continue;
        }
        const std::size_t sequence_start = pos;
        if (utf::decode_utf8(bytes, pos)) continue;
        if (!out.write(bytes.substr(run_start, sequence_start - run_start)) ||
            !out.write(replacement_utf8))
            return false;
        run_start = pos;
    }
    return out.write(bytes.substr(run_start));
}

bool write_message(const void* context, TextSink& out) {
    return write_repaired(*static_cast<const std::string_view*>(context), out);
}

// A null pointer is readable only as the empty text.
std::optional<std::string_view> readable(const char* data, std::size_t size) {
    if (data == nullptr) {
        if (size != 0) return std::nullopt;
        return std::string_view();
    }
    return std::string_view(data, size);
}

// The target as the filter and the line see it: the bytes themselves when
// they are well-formed, which is the case that must not allocate.
class Target {
public:
    explicit Target(std::string_view bytes) : view_(bytes) {
        if (utf::is_valid_utf8(bytes)) return;
        repaired_ = utf::from_utf8_lossy(bytes).text;
        view_ = repaired_;
    }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    std::string_view view() const { return view_; }

private:
    std::string repaired_;
    std::string_view view_;
};

}  // namespace

std::optional<Level> host_level(std::int32_t number) {
    if (number < static_cast<std::int32_t>(Level::Error) ||
        number > static_cast<std::int32_t>(Level::Trace))
        return std::nullopt;
    return static_cast<Level>(number);
}

bool host_record_enabled(std::int32_t level, const char* target, std::size_t target_size) {
    const std::optional<Level> record_level = host_level(level);
    // The one comparison a record above the emission limit costs.
    if (!record_level || !level_enabled(*record_level)) return false;
    const auto target_bytes = readable(target, target_size);
    if (!target_bytes) return false;
    const Target checked(*target_bytes);
    return record_enabled(*record_level, checked.view());
}

void log_host_record(std::int32_t level, const char* target, std::size_t target_size,
                     const char* message, std::size_t message_size) {
    const std::optional<Level> record_level = host_level(level);
    if (!record_level || !level_enabled(*record_level)) return;
    const auto target_bytes = readable(target, target_size);
    const auto message_bytes = readable(message, message_size);
    if (!target_bytes || !message_bytes) return;
    const Target checked(*target_bytes);
    const std::optional<std::string_view> module_path =
        checked.view().empty() ? std::nullopt : std::optional<std::string_view>(checked.view());
    // Under Wine the copy costs as much as a line's write to a file, and a
    // service may log much more than the launcher (docs/performance.md).
    emit(LogRecord{*record_level, checked.view(), module_path,
                   LogMessage(&*message_bytes, write_message), DebuggerCopy::WithoutStream});
}

}  // namespace tovel_mira::logging
