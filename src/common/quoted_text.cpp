/*
 * Decodes the text one code point at a time and appends each as itself, as a short backslash
 * escape or as a hexadecimal escape. Two tables of range boundaries decide which characters need
 * the hexadecimal form. Output is added to the caller's string, so a quoted text can be built into
 * a longer line.
 */
#include "common/quoted_text.h"

#include <algorithm>
#include <iterator>

#include "common/quoted_text_tables.h"
#include "common/utf.h"

namespace tovel_mira {

namespace {

template <std::size_t N>
bool in_class(const std::uint32_t (&boundaries)[N], char32_t cp) {
    // The sorted boundaries alternate between the start of a range and the first value after it,
    // so an odd count at or below cp means inside. With {10, 20}, 10 gives 1 and is in, 20 gives 2
    // and is out.
    const auto flips = std::upper_bound(std::begin(boundaries), std::end(boundaries),
                                        static_cast<std::uint32_t>(cp));
    return (flips - std::begin(boundaries)) % 2 == 1;
}

// Combining marks are escaped too: standing alone after the opening quote
// or after an escape they would fuse with it and hide what is there.
bool needs_unicode_escape(char32_t cp) {
    return in_class(quoted_text_tables::not_printable, cp) ||
           in_class(quoted_text_tables::grapheme_extend, cp);
}

void append_unicode_escape(std::string& out, char32_t cp) {
    static constexpr char digits[] = "0123456789abcdef";
    out += "\\u{";
    int shift = 20;
    while (shift > 0 && ((cp >> shift) & 0xF) == 0) shift -= 4;
    for (; shift >= 0; shift -= 4) out.push_back(digits[(cp >> shift) & 0xF]);
    out.push_back('}');
}

void append_character(std::string& out, char32_t cp) {
    // Handled before the tables are asked, so these characters get their short form.
    switch (cp) {
        case U'\\': out += "\\\\"; return;
        case U'"': out += "\\\""; return;
        case U'\0': out += "\\0"; return;
        case U'\t': out += "\\t"; return;
        case U'\r': out += "\\r"; return;
        case U'\n': out += "\\n"; return;
        default: break;
    }
    if (needs_unicode_escape(cp)) {
        append_unicode_escape(out, cp);
    } else {
        utf::append_utf8(out, cp);
    }
}

}  // namespace

void append_quoted_text(std::string& out, std::string_view utf8) {
    out.push_back('"');
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto cp = utf::decode_utf8(utf8, pos);
        if (cp) {
            append_character(out, *cp);
        } else {
            // decode_utf8 has already moved pos past the bad bytes, so the loop goes on.
            append_unicode_escape(out, utf::replacement_character);
        }
    }
    out.push_back('"');
}

std::string quoted_text(std::string_view utf8) {
    std::string out;
    append_quoted_text(out, utf8);
    return out;
}

}  // namespace tovel_mira
