#pragma once
// Record levels and level limits. A limit lets a record through when the
// record's number is at most the limit's.

#include <cstdint>
#include <string_view>

namespace tovel_mira::logging {

enum class Level : std::uint8_t { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

enum class LevelLimit : std::uint8_t {
    Off = 0,
    Error = 1,
    Warn = 2,
    Info = 3,
    Debug = 4,
    Trace = 5
};

inline constexpr bool limit_admits(LevelLimit limit, Level level) {
    return static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(limit);
}

// The upper-case word that starts a log line.
inline constexpr std::string_view level_word(Level level) {
    switch (level) {
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN";
        case Level::Info: return "INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
    }
    return "";
}

}  // namespace tovel_mira::logging
