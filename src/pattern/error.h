#pragma once
// Why a message pattern does not compile. The reasons only ever end up in a
// log filter's problem list, which nobody displays, but they make
// tests and debugging precise.

#include <cstdint>
#include <string_view>

namespace tovel_mira::pattern {

enum class PatternError : std::uint8_t {
    InvalidUtf8,
    UnbalancedParenthesis,
    UnsupportedGroup,
    NothingToRepeat,
    BadRepetition,
    BadEscape,
    BadClass,
    TooDeeplyNested,
    TooLarge,
    TooLong,
};

inline constexpr std::string_view describe(PatternError error) {
    switch (error) {
        case PatternError::InvalidUtf8: return "the pattern is not valid UTF-8";
        case PatternError::UnbalancedParenthesis: return "unbalanced parenthesis";
        case PatternError::UnsupportedGroup: return "unsupported group syntax after \"(?\"";
        case PatternError::NothingToRepeat: return "a repetition operator has nothing to repeat";
        case PatternError::BadRepetition: return "malformed or too large repetition count";
        case PatternError::BadEscape: return "unknown escape sequence";
        case PatternError::BadClass: return "malformed character class";
        case PatternError::TooDeeplyNested: return "groups nested too deeply";
        case PatternError::TooLarge: return "the compiled pattern would be too large";
        case PatternError::TooLong: return "the pattern text is too long";
    }
    return "";
}

}  // namespace tovel_mira::pattern
