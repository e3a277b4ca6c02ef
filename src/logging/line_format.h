#pragma once
// The two forms of a log line, without its terminator:
//   plain:    LEVEL [module/path] message
//   coloured: the same, with the level word and the message each wrapped in
//             the level's SGR sequences.
// Both fail only when the message's formatting or the text sink fails; what
// was written up to then stays written.

#include "logging/palette.h"
#include "logging/record.h"

namespace tovel_mira::logging {

// Shown between the brackets for a record without a module path.
inline constexpr std::string_view unnamed_module = "<unnamed>";

bool plain_format(const LogRecord& record, TextSink& out);

// `plain`, when given, also receives the line without any style, from the
// same formatting of the message; its result does not count.
bool coloured_format(const LogRecord& record, TextSink& out, const SharedPalette& palette,
                     TextSink* plain = nullptr);

// Chosen once, at the logging start, by whether standard error is a terminal.
enum class LineFormat { Plain, Coloured };

// `plain` as for coloured_format; a plain line needs no second form, and
// `plain` is then left alone.
bool format_line(LineFormat format, const LogRecord& record, TextSink& out,
                 const SharedPalette& palette, TextSink* plain = nullptr);

}  // namespace tovel_mira::logging
