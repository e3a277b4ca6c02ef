#pragma once
// Why a message pattern does not compile. The reasons only ever end up in a
// log filter's problem list, which nobody displays, but they make
// tests and debugging precise.

#include <cstdint>
#include <string_view>

namespace tovel_mira::pattern {

enum class PatternError : std::uint8_t {
    invalid_utf8,
    unbalanced_parenthesis,
    unsupported_group,
    nothing_to_repeat,
    bad_repetition,
    bad_escape,
    bad_class,
    too_deeply_nested,
    too_large,
    too_long,
};

inline constexpr std::string_view describe(PatternError error) {
    switch (error) {
        case PatternError::invalid_utf8: return "the pattern is not valid UTF-8";
        case PatternError::unbalanced_parenthesis: return "unbalanced parenthesis";
        case PatternError::unsupported_group: return "unsupported group syntax after \"(?\"";
        case PatternError::nothing_to_repeat: return "a repetition operator has nothing to repeat";
        case PatternError::bad_repetition: return "malformed or too large repetition count";
        case PatternError::bad_escape: return "unknown escape sequence";
        case PatternError::bad_class: return "malformed character class";
        case PatternError::too_deeply_nested: return "groups nested too deeply";
        case PatternError::too_large: return "the compiled pattern would be too large";
        case PatternError::too_long: return "the pattern text is too long";
    }
    return "";
}

}  // namespace tovel_mira::pattern
