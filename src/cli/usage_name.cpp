#include "cli/usage_name.h"

#include "cli/option_table.h"

namespace tovel_mira::cli {

namespace {

constexpr std::string_view replacement_character_utf8 = "\xEF\xBF\xBD";

}  // namespace

std::string usage_name_from(const utf::ForeignText& argument_zero) {
    const std::string_view path = argument_zero.text;
    const std::size_t separator = path.find_last_of("\\/");
    const std::string_view file_name =
        separator == std::string_view::npos ? path : path.substr(separator + 1);
    if (file_name.empty()) return std::string(command_name);
    // Only the whole path's validity is known. Its lossy form marks every
    // invalid piece with U+FFFD, so a file-name part without one is intact
    // even when the directory part was not.
    if (!argument_zero.valid && file_name.find(replacement_character_utf8) != std::string_view::npos) {
        return std::string(command_name);
    }
    return std::string(file_name);
}

std::string usage_line(std::string_view usage_name) {
    return std::string(usage_name) + " [OPTIONS]";
}

}  // namespace tovel_mira::cli
