#pragma once
// Conversions between the encodings that meet in this program: UTF-8 inside,
// UTF-16 at the Windows API. Invalid input is never trusted: every decoder
// either reports it or replaces it with U+FFFD.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovel_mira::utf {

inline constexpr char32_t replacement_character = 0xFFFD;

// Text from outside that may not be valid Unicode: its lossy UTF-8 form, and
// whether the original was valid (in which case `text` is exact).
struct ForeignText {
    std::string text;
    bool valid = true;
};

// Decodes one code point from UTF-8 starting at `pos`; advances `pos`.
// Returns nullopt for an ill-formed sequence and advances past the maximal
// ill-formed subpart (so lossy decoding emits one U+FFFD per subpart).
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos);

void append_utf8(std::string& out, char32_t code_point);

ForeignText from_utf8_lossy(std::string_view bytes);

// Whether `bytes` is well-formed UTF-8: from_utf8_lossy(bytes).valid
// without building the text.
bool is_valid_utf8(std::string_view bytes);

// UTF-16 units (possibly with unpaired surrogates) to UTF-8, each unpaired
// surrogate replaced by U+FFFD.
ForeignText from_utf16_lossy(std::u16string_view units);

// Valid UTF-8 to UTF-16; ill-formed sequences become U+FFFD.
std::u16string to_utf16(std::string_view utf8);

// For an API that takes a bounded number of UTF-16 units per call: the
// length of the first piece of `units` that holds at most `limit` units
// (`limit` at least 2) and does not end between the two halves of a
// surrogate pair. That is the whole text when it fits, otherwise `limit` or,
// when that would split a pair, one unit less. Unpaired surrogates are units
// like any other.
std::size_t utf16_chunk_length(std::u16string_view units, std::size_t limit);

}  // namespace tovel_mira::utf
