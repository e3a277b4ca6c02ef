#include "common/white_space.h"

#include "common/utf.h"

namespace tovel_mira {

bool is_white_space(char32_t cp) {
    for (const auto& [first, last] : white_space_ranges) {
        if (cp < first) return false;
        if (cp <= last) return true;
    }
    return false;
}

namespace {

// Length in bytes of the leading run of white space.
std::size_t leading_white_space(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        auto cp = utf::decode_utf8(text, next);
        if (!cp || !is_white_space(*cp)) break;
        pos = next;
    }
    return pos;
}

}  // namespace

std::string_view trim_white_space_end(std::string_view text) {
    // Scan forwards (UTF-8 cannot be decoded backwards safely when it may
    // be ill-formed), remembering where the last non-space ended.
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        auto cp = utf::decode_utf8(text, pos);
        if (!cp || !is_white_space(*cp)) end = pos;
    }
    return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
    return trim_white_space_end(text.substr(leading_white_space(text)));
}

bool contains_white_space(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        auto cp = utf::decode_utf8(text, pos);
        if (cp && is_white_space(*cp)) return true;
    }
    return false;
}

}  // namespace tovel_mira
