#include "common/utf16_chunk.h"

namespace tovel_mira::utf {

namespace {

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::size_t utf16_chunk_length(std::u16string_view units, std::size_t limit) {
    if (units.size() <= limit) return units.size();
    // Cut between the halves, each piece would carry an unpaired surrogate,
    // which the receiver shows as a replacement character of its own.
    if (is_high_surrogate(units[limit - 1]) && is_low_surrogate(units[limit])) return limit - 1;
    return limit;
}

}  // namespace tovel_mira::utf
