/*
 * Converts between UTF-8, UTF-16 and code points, with U+FFFD standing in for whatever is
 * ill-formed. The UTF-8 readers share decode_utf8, which moves the caller's position on success
 * and failure alike, so their loops have no step of their own. The lossy conversions also record
 * whether anything had to be replaced.
 */
#include "common/utf.h"

namespace tovel_mira::utf {

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

bool is_surrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }
bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

// Needs pos < text.size(), as the first byte is read unchecked. On return pos has moved by at
// least one byte, also on failure, which is what ends the callers' loops.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int length = 0;
    char32_t cp = 0;
    // Bounds of the second byte follow the well-formed table of Unicode
    // (no overlongs, no surrogates, nothing above U+10FFFF).
    unsigned char low = 0x80, high = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        // E0 9F BF would be an overlong U+07FF, and ED A0 80 the surrogate U+D800.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        // F0 8F BF BF would be an overlong U+FFFF, and F4 90 80 80 would be U+110000.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        ++pos;
        return std::nullopt;
    }
    std::size_t i = pos + 1;
    for (int k = 1; k < length; ++k, ++i) {
        // A sequence cut off by the end of the text counts as one failure, however many of its
        // bytes were there.
        if (i >= text.size()) {
            pos = i;
            return std::nullopt;
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool in_range = k == 1 ? (byte >= low && byte <= high) : is_continuation(byte);
        if (!in_range) {
            // The offending byte is not consumed, because it may begin a character itself: E2 82
            // 41 gives one failure and then "A".
            pos = i;
            return std::nullopt;
        }
        // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (byte & 0x3F);
    }
    pos = i;
    return cp;
}

void append_utf8(std::string& out, char32_t cp) {
    // Neither kind of value has a UTF-8 form, so the output stays well-formed for any cp.
    if (cp > 0x10FFFF || is_surrogate(cp)) cp = replacement_character;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        // U+1F600 becomes F0 9F 98 80.
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

ForeignText from_utf8_lossy(std::string_view bytes) {
    ForeignText result;
    result.text.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t start = pos;
        if (auto cp = decode_utf8(bytes, pos)) {
            // Well-formed bytes are copied as they stand, so valid input comes out unchanged.
            result.text.append(bytes.substr(start, pos - start));
        } else {
            result.valid = false;
            append_utf8(result.text, replacement_character);
        }
    }
    return result;
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        if (!decode_utf8(bytes, pos)) return false;
    }
    return true;
}

ForeignText from_utf16_lossy(std::u16string_view units) {
    ForeignText result;
    result.text.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        // A high half as the last unit has no partner to read and falls through to the unpaired
        // case.
        if (is_high_surrogate(unit) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            append_utf8(result.text, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            // The low half is used up too; left in place it would be read again as unpaired.
            ++i;
        } else if (is_surrogate(unit)) {
            result.valid = false;
            append_utf8(result.text, replacement_character);
        } else {
            append_utf8(result.text, unit);
        }
    }
    return result;
}

std::u16string to_utf16(std::string_view utf8) {
    std::u16string out;
    // Enough for the whole result, since no sequence yields more UTF-16 units than it has bytes.
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t cp = decode_utf8(utf8, pos).value_or(replacement_character);
        if (cp >= 0x10000) {
            // The offset from 0x10000 fits in twenty bits, split ten and ten between the halves.
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// Length of the next piece to send, at most limit units. For longer text limit must be at least 1,
// as units[limit - 1] is read; from 2 on the piece is never empty, since the cut backs off by one
// unit at most.
std::size_t utf16_chunk_length(std::u16string_view units, std::size_t limit) {
    if (units.size() <= limit) return units.size();
    // Cut between the halves, each piece would carry an unpaired surrogate,
    // which the receiver shows as a replacement character of its own.
    if (is_high_surrogate(units[limit - 1]) && is_low_surrogate(units[limit])) return limit - 1;
    return limit;
}

}  // namespace tovel_mira::utf
