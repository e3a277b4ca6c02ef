#pragma once
// Cutting UTF-16 text into pieces for an API that takes a bounded number of
// units per call, without cutting a character in two.

#include <cstddef>
#include <string_view>

namespace tovel_mira::utf {

// The length of the first piece of `units` that holds at most `limit` units
// (`limit` at least 2) and does not end between the two halves of a
// surrogate pair: the whole text when it fits, otherwise `limit` or, when
// that would split a pair, one unit less. Unpaired surrogates are units like
// any other.
std::size_t utf16_chunk_length(std::u16string_view units, std::size_t limit);

}  // namespace tovel_mira::utf
