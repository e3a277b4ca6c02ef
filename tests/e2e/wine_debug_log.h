#pragma once
// The debugger output of a launcher under Wine, as the end-to-end tests read
// it: Wine's debug channel for OutputDebugString ("warn+seh") shows each
// string, and the script with_wine_debug_log.sh sends Wine's debug output to
// a file of its own and names it in TOVEL_MIRA_TEST_WINE_DEBUG_LOG.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/launcher_harness.h"
#include "support/capture_file.h"

namespace tovel_mira::test {

// The narrowest channel that shows OutputDebugString: Wine reports every
// string there as a warning before it raises the debug exception.
inline constexpr std::u16string_view debug_channel = u"-all,warn+seh";
inline constexpr std::string_view string_marker = ":warn:seh:OutputDebugStringA \"";

// One string as Wine shows it. Wine shortens a long one and marks that
// with "..." after the closing quote; only its beginning is then known.
struct DebugString {
    std::string text;
    bool shortened = false;
};

// Wine's quoting: \n, \r, \t, \", \\ and \xHH for other bytes outside
// printable ASCII. nullopt when the line is not in that form.
inline std::optional<DebugString> decode_debug_string(std::string_view quoted) {
    DebugString result;
    std::size_t i = 0;
    for (; i < quoted.size() && quoted[i] != '"'; ++i) {
        if (quoted[i] != '\\') {
            result.text += quoted[i];
            continue;
        }
        if (++i >= quoted.size()) return std::nullopt;
        switch (quoted[i]) {
            case 'n': result.text += '\n'; break;
            case 'r': result.text += '\r'; break;
            case 't': result.text += '\t'; break;
            case '"': result.text += '"'; break;
            case '\\': result.text += '\\'; break;
            case 'x': {
                if (i + 2 >= quoted.size()) return std::nullopt;
                const std::string hex(quoted.substr(i + 1, 2));
                result.text += static_cast<char>(std::strtoul(hex.c_str(), nullptr, 16));
                i += 2;
                break;
            }
            default: return std::nullopt;
        }
    }
    if (i >= quoted.size()) return std::nullopt;
    const std::string_view rest = quoted.substr(i + 1);
    if (rest == "...") {
        result.shortened = true;
    } else if (!rest.empty()) {
        return std::nullopt;
    }
    return result;
}

// The strings in a stretch of Wine's debug log; a test failure for each
// line that carries the marker but not a string as Wine shows one.
inline std::vector<DebugString> debug_strings_in(std::string_view log) {
    std::vector<DebugString> strings;
    std::size_t start = 0;
    for (std::size_t end; (end = log.find('\n', start)) != std::string_view::npos;
         start = end + 1) {
        const std::string_view line = log.substr(start, end - start);
        const std::size_t marker = line.find(string_marker);
        if (marker == std::string_view::npos) continue;
        auto decoded = decode_debug_string(line.substr(marker + string_marker.size()));
        if (!decoded) {
            ADD_FAILURE() << "not a debug string as Wine shows one: " << line;
            continue;
        }
        strings.push_back(std::move(*decoded));
    }
    return strings;
}

// The debugger output's line for a library loaded from `scenario`'s
// directory.
inline std::string loaded_line(std::string_view scenario) {
    const std::filesystem::path file =
        (scenario_directory(scenario) / "tovel_mira.dll").lexically_normal();
    return "tovel_mira.dll loaded from " + from_u8(file.u8string()) + "\n";
}

// The launcher tests that read Wine's debug log: they fail at once when the
// program was not started through with_wine_debug_log.sh.
class WineDebugLogE2e : public LauncherE2e {
protected:
    void SetUp() override {
        LauncherE2e::SetUp();
        const char* log = std::getenv("TOVEL_MIRA_TEST_WINE_DEBUG_LOG");
        ASSERT_NE(log, nullptr)
            << "run through tests/e2e/with_wine_debug_log.sh, which names Wine's debug log";
        log_ = log;
        ASSERT_TRUE(std::filesystem::exists(log_)) << log_;
    }

    std::filesystem::path log_;
};

}  // namespace tovel_mira::test
