#include "logging/terminal.h"

#include "common/utf.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace tovel_mira::logging {

bool standard_error_is_terminal() {
    using platform::StdStream;
    if (platform::is_console(StdStream::Error)) return true;
    if (platform::is_console(StdStream::Input) || platform::is_console(StdStream::Output)) return false;
    // A disk file reports its path as its name, and a path may hold
    // anything; only a pipe's name tells of a terminal.
    if (!platform::is_pipe(StdStream::Error)) return false;
    const auto name = platform::stream_file_name(StdStream::Error);
    return name && is_terminal_pipe_name(*name);
}

bool is_terminal_pipe_name(std::u16string_view name) {
    const std::string text = utf::from_utf16_lossy(name).text;
    const auto contains = [&text](std::string_view part) { return text.find(part) != std::string::npos; };
    return contains("-pty") && (contains("msys-") || contains("cygwin-"));
}

}  // namespace tovel_mira::logging
