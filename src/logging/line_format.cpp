#include "logging/line_format.h"

#include <string>

#include "logging/palette.h"

namespace tovel_mira::logging {

namespace {

bool write_module_path(const LogRecord& record, TextSink& out) {
    return out.write(" [") && out.write(record.module_path.value_or(unnamed_module)) &&
           out.write("] ");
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
    // Where the message itself lies in `text`, between the style's sequences.
    std::size_t start = 0;
    std::size_t end = 0;
    bool formatted = false;

    std::string_view unstyled() const { return std::string_view(text).substr(start, end - start); }
};

StyledMessage styled_message(const LogRecord& record, const SharedPalette& palette) {
    const LevelStyle style = palette.style(record.level);
    StyledMessage message;
    append_sgr_start(message.text, style);
    message.start = message.text.size();
    StringSink sink(message.text);
    message.formatted = record.message.write_to(sink);
    message.end = message.text.size();
    // Reset even after a failure, so that a partial message does not leave
    // the terminal coloured for whatever follows.
    if (!style.is_plain()) message.text += sgr_reset;
    return message;
}

}  // namespace

bool plain_format(const LogRecord& record, TextSink& out) {
    return out.write(level_word(record.level)) && write_module_path(record, out) &&
           record.message.write_to(out);
}

bool coloured_format(const LogRecord& record, TextSink& out, const SharedPalette& palette,
                     TextSink* plain) {
    const std::string word = styled_level_word(record.level, palette);
    const StyledMessage message = styled_message(record, palette);
    if (plain != nullptr) {
        // From the message as formatted for the coloured line: formatting it
        // again could log its own records a second time.
        (void)(plain->write(level_word(record.level)) && write_module_path(record, *plain) &&
               plain->write(message.unstyled()));
    }
    return out.write(word) && write_module_path(record, out) && out.write(message.text) &&
           message.formatted;
}

bool format_line(LineFormat format, const LogRecord& record, TextSink& out,
                 const SharedPalette& palette, TextSink* plain) {
    switch (format) {
        case LineFormat::Plain: return plain_format(record, out);
        case LineFormat::Coloured: return coloured_format(record, out, palette, plain);
    }
    return false;
}

}  // namespace tovel_mira::logging
