#pragma once
// Record levels and level limits. A limit lets a record through when the
// record's number is at most the limit's.

#include <cstdint>
#include <string_view>

namespace tovel_mira::logging {

enum class Level : std::uint8_t { error = 1, warn = 2, info = 3, debug = 4, trace = 5 };

enum class LevelLimit : std::uint8_t { off = 0, error = 1, warn = 2, info = 3, debug = 4, trace = 5 };

inline constexpr bool limit_admits(LevelLimit limit, Level level) {
    return static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(limit);
}

// The upper-case word that starts a log line.
inline constexpr std::string_view level_word(Level level) {
    switch (level) {
        case Level::error: return "ERROR";
        case Level::warn: return "WARN";
        case Level::info: return "INFO";
        case Level::debug: return "DEBUG";
        case Level::trace: return "TRACE";
    }
    return "";
}

}  // namespace tovel_mira::logging
