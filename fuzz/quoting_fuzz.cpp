// Quoted texts and the log text of a service error: one line each, nothing
// invisible in them, and a reader can get the original back.
//
// Input: any bytes. The first four (little-endian) also give a number, used
// as the NUL index of an ArgumentContainsNul and as an error code; the
// bytes after them are that error's value.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "common/quoted_text.h"
#include "common/utf.h"
#include "fuzz_check.h"
#include "service/service_error.h"

namespace tovel_mira::fuzz {
namespace {

// Control characters, and the characters that some readers take for the
// end of a line.
bool must_not_stand_raw(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Reads the "{X}" of a \u{X} escape at `pos`: lower-case hex, no leading
// zeros, a Unicode scalar value that has no shorter way to be written.
std::optional<char32_t> read_unicode_escape(std::string_view body, std::size_t& pos) {
    if (pos >= body.size() || body[pos] != '{') return std::nullopt;
    const std::size_t start = ++pos;
    char32_t cp = 0;
    while (pos < body.size() && is_lower_hex(body[pos]) && pos - start < 6) {
        const char c = body[pos++];
        cp = cp * 16 + static_cast<char32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    if (pos == start || body[start] == '0' || pos >= body.size() || body[pos] != '}')
        return std::nullopt;
    ++pos;
    const bool printable_ascii = cp >= 0x20 && cp < 0x7F;
    if (printable_ascii || cp == U'\t' || cp == U'\r' || cp == U'\n') return std::nullopt;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    return cp;
}

// The text a quoted text stands for; nullopt when it is not a quoted text.
std::optional<std::string> unquoted(std::string_view quoted) {
    if (quoted.size() < 2 || !quoted.starts_with('"') || !quoted.ends_with('"'))
        return std::nullopt;
    const std::string_view body = quoted.substr(1, quoted.size() - 2);
    std::string out;
    for (std::size_t pos = 0; pos < body.size();) {
        const char c = body[pos++];
        if (c == '"') return std::nullopt;
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (pos >= body.size()) return std::nullopt;
        switch (body[pos++]) {
            case '\\': out.push_back('\\'); break;
            case '"': out.push_back('"'); break;
            case '0': out.push_back('\0'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case 'n': out.push_back('\n'); break;
            case 'u': {
                const auto cp = read_unicode_escape(body, pos);
                if (!cp) return std::nullopt;
                utf::append_utf8(out, *cp);
                break;
            }
            default: return std::nullopt;
        }
    }
    return out;
}

bool is_one_line(std::string_view text) {
    return text.find_first_of("\r\n") == std::string_view::npos;
}

void check_quoted(std::string_view bytes) {
    const std::string quoted = quoted_text(bytes);
    FUZZ_REQUIRE(utf::from_utf8_lossy(quoted).valid);
    for (std::size_t pos = 0; pos < quoted.size();)
        FUZZ_REQUIRE(!must_not_stand_raw(*utf::decode_utf8(quoted, pos)));
    // Ill-formed input reads back as its lossy form: one U+FFFD per
    // ill-formed piece.
    FUZZ_REQUIRE(unquoted(quoted) == utf::from_utf8_lossy(bytes).text);

    std::string appended = "prefix";
    append_quoted_text(appended, bytes);
    FUZZ_REQUIRE(appended == "prefix" + quoted);
}

// Reads a decimal number without leading zeros at `pos`.
std::optional<std::uint64_t> read_number(std::string_view text, std::size_t& pos) {
    const std::size_t start = pos;
    std::uint64_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 10) {
        value = value * 10 + static_cast<std::uint64_t>(text[pos++] - '0');
    }
    if (pos == start || (text[start] == '0' && pos - start > 1)) return std::nullopt;
    return value;
}

bool skip(std::string_view text, std::size_t& pos, std::string_view expected) {
    if (text.substr(pos, expected.size()) != expected) return false;
    pos += expected.size();
    return true;
}

// NulError(<index>, [<byte>, <byte>, ...]) back to the index and the bytes.
std::optional<service::ArgumentContainsNul> read_nul_error(std::string_view text) {
    service::ArgumentContainsNul error;
    std::size_t pos = 0;
    if (!skip(text, pos, "NulError(")) return std::nullopt;
    const auto index = read_number(text, pos);
    if (!index || *index > UINT32_MAX || !skip(text, pos, ", [")) return std::nullopt;
    error.index = static_cast<std::uint32_t>(*index);
    while (!skip(text, pos, "])")) {
        if (!error.bytes.empty() && !skip(text, pos, ", ")) return std::nullopt;
        const auto byte = read_number(text, pos);
        if (!byte || *byte > 255) return std::nullopt;
        error.bytes.push_back(static_cast<char>(*byte));
    }
    if (pos != text.size()) return std::nullopt;
    return error;
}

void check_nul_error(std::uint32_t index, std::string_view bytes) {
    const std::string text =
        service::log_text(service::ArgumentContainsNul{index, std::string(bytes)});
    FUZZ_REQUIRE(is_one_line(text));
    const auto back = read_nul_error(text);
    FUZZ_REQUIRE(back && back->index == index && back->bytes == bytes);
}

void check_entry_point_error(std::int32_t code) {
    const std::string text = service::log_text(service::EntryPointNotFound{code});
    FUZZ_REQUIRE(is_one_line(text));
    FUZZ_REQUIRE(text.starts_with("GetProcAddress { source: Os { code: " + std::to_string(code) +
                                  ", kind: "));
    FUZZ_REQUIRE(text.ends_with(" } }"));
    const std::size_t message = text.find(", message: ");
    FUZZ_REQUIRE(message != std::string::npos);
    const std::size_t start = message + 11;
    FUZZ_REQUIRE(unquoted(std::string_view(text).substr(start, text.size() - 4 - start)));
}

}  // namespace
}  // namespace tovel_mira::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovel_mira::fuzz;
    const std::string_view bytes = as_text(data, size);
    check_quoted(bytes);

    std::uint32_t number = 0;
    for (std::size_t i = 0; i < 4 && i < size; ++i)
        number |= static_cast<std::uint32_t>(data[i]) << (8 * i);
    const std::string_view value = bytes.substr(std::min<std::size_t>(size, 4));
    check_nul_error(number, value);
    check_entry_point_error(static_cast<std::int32_t>(number));
    return 0;
}
