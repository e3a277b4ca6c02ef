#pragma once
// The command's own description: its name, its version, its two options and
// the help flag that the parser adds. The parse, the help screen and the
// error reports all read from here so that they cannot drift apart.

#include <array>
#include <string>
#include <string_view>

namespace tovel_mira::cli {

inline constexpr std::string_view command_name = "tovel_mira";
inline constexpr std::string_view command_version = TOVEL_MIRA_VERSION;

// An option that takes exactly one value per occurrence.
struct OptionDefinition {
    char short_letter;
    std::string_view long_name;
    std::string_view value_name;
    std::string_view help;
    std::string_view default_value;
};

// In the order of definition; the index is the option's identity.
inline constexpr std::array<OptionDefinition, 2> option_definitions{{
    {'r', "root", "ROOT", "数据目录地址", "C:\\"},
    {'v', "version", "VERSION", "调用程序版本", "Unknown"},
}};

inline constexpr std::size_t root_option = 0;
inline constexpr std::size_t version_option = 1;

inline constexpr char help_short_letter = 'h';
inline constexpr std::string_view help_long_name = "help";
inline constexpr std::string_view help_text = "Print help information";

// "--name", as typed on the command line.
inline std::string long_form(std::string_view long_name) { return "--" + std::string(long_name); }

// "--name <VALUE>", as the help rows and the missing-value message show it.
inline std::string long_form_with_value(const OptionDefinition& option) {
    return long_form(option.long_name) + " <" + std::string(option.value_name) + ">";
}

// The usage block's line: the name the program was started by (see
// parse_arguments), then " [OPTIONS]".
inline std::string usage_line(std::string_view usage_name) {
    return std::string(usage_name) + " [OPTIONS]";
}

}  // namespace tovel_mira::cli
