#pragma once
// Text written between double quotes so that a reader can tell exactly what
// it held: one line, no invisible characters, nothing that could be taken
// for the closing quote.

#include <string>
#include <string_view>

namespace tovel_mira {

// `"`, the text, `"`. Backslash and double quote get a backslash; NUL, tab,
// carriage return and line feed become \0 \t \r \n; any other character that
// is not printable or is a grapheme extender becomes \u{X} (lower-case hex).
// Each ill-formed UTF-8 sequence becomes \u{fffd}.
std::string quoted_text(std::string_view utf8);

void append_quoted_text(std::string& out, std::string_view utf8);

}  // namespace tovel_mira
