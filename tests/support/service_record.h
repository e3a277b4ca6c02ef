#pragma once
// What the recording test service saw when the launcher called it, and the
// file format it reports that in. The recorder writes the file; the
// end-to-end tests read it back.
//
// Format: four fields, root, version and the backtrace switch as each of
// two readers saw it, each written as "<decimal byte count>:<bytes>\n", or
// as "unset\n" for an absent environment variable. The counts make any byte, line breaks included,
// unambiguous, and no part of a record decodes as a whole one, so a reader
// that polls the file can tell when it is complete.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tovel_mira::test {

// Where the recorder writes its file; without it the recorder records nothing.
inline constexpr const char* record_path_variable = "TOVEL_MIRA_TEST_RECORD";
// The decimal value start_service returns; 0 when unset. The value
// never_returns makes start_service keep the launcher's thread for ever.
inline constexpr const char* result_variable = "TOVEL_MIRA_TEST_RESULT";
inline constexpr const char* never_returns = "never";

struct ServiceRecord {
    std::string root;
    std::string version;
    // The backtrace switch as the system reports it (GetEnvironmentVariableW
    // on Windows), and as the C runtime's getenv does: a library may read it
    // either way. Natively both are getenv.
    std::optional<std::string> backtrace;
    std::optional<std::string> runtime_backtrace;

    bool operator==(const ServiceRecord&) const = default;
};

inline void append_record_field(std::string& out, const std::optional<std::string>& field) {
    if (!field) {
        out += "unset\n";
        return;
    }
    out += std::to_string(field->size());
    out += ':';
    out += *field;
    out += '\n';
}

inline std::string encode_record(const ServiceRecord& record) {
    std::string out;
    append_record_field(out, record.root);
    append_record_field(out, record.version);
    append_record_field(out, record.backtrace);
    append_record_field(out, record.runtime_backtrace);
    return out;
}

// Reads one field at `pos` and advances past it. The outer nullopt is a
// malformed field; the inner one an unset value.
inline std::optional<std::optional<std::string>> read_record_field(std::string_view text,
                                                                   std::size_t& pos) {
    constexpr std::string_view unset = "unset\n";
    if (text.substr(pos, unset.size()) == unset) {
        pos += unset.size();
        return std::optional<std::string>{};
    }
    std::size_t size = 0;
    std::size_t digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        size = size * 10 + static_cast<std::size_t>(text[pos] - '0');
        ++pos;
        ++digits;
    }
    if (digits == 0 || pos >= text.size() || text[pos] != ':') return std::nullopt;
    ++pos;
    if (text.size() - pos < size + 1 || text[pos + size] != '\n') return std::nullopt;
    std::string field(text.substr(pos, size));
    pos += size + 1;
    return std::optional<std::string>{std::move(field)};
}

// nullopt unless `text` is exactly one well-formed record.
inline std::optional<ServiceRecord> decode_record(std::string_view text) {
    std::size_t pos = 0;
    auto root = read_record_field(text, pos);
    if (!root || !*root) return std::nullopt;
    auto version = read_record_field(text, pos);
    if (!version || !*version) return std::nullopt;
    auto backtrace = read_record_field(text, pos);
    if (!backtrace) return std::nullopt;
    auto runtime_backtrace = read_record_field(text, pos);
    if (!runtime_backtrace || pos != text.size()) return std::nullopt;
    return ServiceRecord{std::move(**root), std::move(**version), std::move(*backtrace),
                         std::move(*runtime_backtrace)};
}

}  // namespace tovel_mira::test
