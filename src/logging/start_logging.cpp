#include "logging/start_logging.h"

#include <memory>
#include <optional>

#include "common/env_names.h"
#include "logging/emit.h"
#include "logging/output_stream.h"
#include "logging/palette.h"
#include "logging/stream_sink.h"
#include "platform/platform.h"

namespace tovel_mira::logging {

namespace {

// nullopt when the variable is not set and the built-in palette stays.
Result<std::optional<Palette>, LoggingStartError> palette_from_environment() {
    const auto text = platform::get_env(env_names::log_palette);
    if (!text) return std::optional<Palette>();
    // Units that are not valid Unicode are already U+FFFD in the text, which
    // no style accepts.
    auto palette = parse_palette(text->text);
    if (!palette) return fail(LoggingStartError::PaletteInvalid);
    return std::optional<Palette>(palette.value());
}

}  // namespace

std::string_view display_text(LoggingStartError error) {
    switch (error) {
        case LoggingStartError::PaletteInvalid: return "Palette parsing failed";
        case LoggingStartError::AlreadyStarted: return "Logger initialization failed";
    }
    return "";
}

Result<LoggingHandle, LoggingStartError> start_logging(LogFilterSpec filter) {
    // A console that refuses the mode still shows the lines, escapes and all.
    (void)platform::enable_console_escapes();
    const LineFormat format = platform::is_terminal(platform::StdStream::Error)
                                  ? LineFormat::Coloured
                                  : LineFormat::Plain;
    auto palette = palette_from_environment();
    if (!palette) return fail(palette.error());
    const LevelLimit limit = filter.max_level();

    auto sink = std::make_unique<StreamSink>(std::move(filter), format, standard_error_stream(),
                                             process_palette());
    if (!install_sink(*sink)) return fail(LoggingStartError::AlreadyStarted);
    // Installed for the rest of the process and never released.
    (void)sink.release();
    // The emission limit is off until the last step, so no call site reaches
    // the new sink before its palette is in place; and a refused second
    // start has changed neither the palette nor the level of the first.
    if (palette.value()) process_palette().replace(*palette.value());
    set_emission_limit(limit);
    return LoggingHandle();
}

}  // namespace tovel_mira::logging
