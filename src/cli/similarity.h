#pragma once
// How alike two option names are, for the "Did you mean" note.

#include <string_view>

namespace tovel_mira::cli {

// Jaro–Winkler similarity of two UTF-8 texts, compared code point by code
// point and case-sensitively: the Jaro similarity j plus
// 0.1 * (common prefix length) * (1 - j), capped at 1.0. Unlike the textbook
// form, the prefix is not limited to four characters. 1.0 for two empty
// texts, 0.0 when only one is empty.
double jaro_winkler(std::string_view a, std::string_view b);

}  // namespace tovel_mira::cli
