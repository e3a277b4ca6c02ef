#include "logging/line_format.h"

#include <string>

#include "logging/sgr.h"

namespace tovel_mira::logging {

namespace {

bool write_module_path(const LogRecord& record, TextSink& out) {
    return out.write(" [") && out.write(record.module_path.value_or(unnamed_module)) && out.write("] ");
}

// Each styled text reads the palette on its own, holding the palette lock
// only while the style is copied: the message's formatting may log a record
// of its own, which reads the palette again.
std::string styled_level_word(Level level, const SharedPalette& palette) {
    const LevelStyle style = palette.style(level);
    std::string text;
    append_sgr_start(text, style);
    text += level_word(level);
    if (!style.is_plain()) text += sgr_reset;
    return text;
}

struct StyledMessage {
    std::string text;
    bool formatted = false;
};

StyledMessage styled_message(const LogRecord& record, const SharedPalette& palette) {
    const LevelStyle style = palette.style(record.level);
    StyledMessage message;
    append_sgr_start(message.text, style);
    StringSink sink(message.text);
    message.formatted = record.message.write_to(sink);
    // Reset even after a failure, so that a partial message does not leave
    // the terminal coloured for whatever follows.
    if (!style.is_plain()) message.text += sgr_reset;
    return message;
}

}  // namespace

bool plain_format(const LogRecord& record, TextSink& out) {
    return out.write(level_word(record.level)) && write_module_path(record, out) && record.message.write_to(out);
}

bool coloured_format(const LogRecord& record, TextSink& out, const SharedPalette& palette) {
    const std::string word = styled_level_word(record.level, palette);
    const StyledMessage message = styled_message(record, palette);
    return out.write(word) && write_module_path(record, out) && out.write(message.text) && message.formatted;
}

bool format_line(LineFormat format, const LogRecord& record, TextSink& out, const SharedPalette& palette) {
    switch (format) {
        case LineFormat::plain: return plain_format(record, out);
        case LineFormat::coloured: return coloured_format(record, out, palette);
    }
    return false;
}

}  // namespace tovel_mira::logging
