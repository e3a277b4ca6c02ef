#pragma once
// The two forms of a log line, without its terminator:
//   plain:    LEVEL [module/path] message
//   coloured: the same, with the level word and the message each wrapped in
//             the level's SGR sequences.
// Both fail only when the message's formatting or the text sink fails; what
// was written up to then stays written.

#include "logging/record.h"
#include "logging/shared_palette.h"

namespace tovel_mira::logging {

// Shown between the brackets for a record without a module path.
inline constexpr std::string_view unnamed_module = "<unnamed>";

bool plain_format(const LogRecord& record, TextSink& out);

bool coloured_format(const LogRecord& record, TextSink& out, const SharedPalette& palette);

// Chosen once, at the logging start, by whether standard error is a terminal.
enum class LineFormat { plain, coloured };

bool format_line(LineFormat format, const LogRecord& record, TextSink& out, const SharedPalette& palette);

}  // namespace tovel_mira::logging
