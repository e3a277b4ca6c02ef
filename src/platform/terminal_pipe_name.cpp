/*
 * Matches by case-sensitive substring search at any position: "msys-1-pty0" passes, while "msys-1"
 * fails for lack of "-pty".
 */
#include "platform/terminal_pipe_name.h"

#include <string>

#include "common/utf.h"

namespace tovel_mira::platform {

bool is_terminal_pipe_name(std::u16string_view name) {
    const std::string text = utf::from_utf16_lossy(name).text;
    const auto contains = [&text](std::string_view part) {
        return text.find(part) != std::string::npos;
    };
    return contains("-pty") && (contains("msys-") || contains("cygwin-"));
}

}  // namespace tovel_mira::platform
