// The logging start installs the process's one sink, which can happen once
// per process; so this program has one test that walks through the whole
// life of that sink in order.

#include <gtest/gtest.h>

#include <string>

#include "common/env_names.h"
#include "logging/emit.h"
#include "logging/palette.h"
#include "logging/start_logging.h"
#include "platform/platform.h"
#include "support/logging_fakes.h"
#include "support/standard_stream.h"

namespace tovel_mira::logging {
namespace {

using test::filter_of;

void log_if_enabled(Level level, std::string_view message) {
    if (level_enabled(level)) emit(test::record_of(level, message));
}

TEST(StartLogging, InstallsOneSinkForTheLifeOfTheProcess) {
    // Standard error is a plain pipe meanwhile, so the lines are plain.
    test::StandardErrorCapture captured;
    ASSERT_TRUE(captured.ready());

    // An invalid palette leaves the process without logging, whatever
    // standard error is.
    for (const char* palette : {"", "x", "256", "b", "b 9", "-1"}) {
        SCOPED_TRACE(std::string("palette \"") + palette + "\"");
        ASSERT_TRUE(platform::set_env(env_names::log_palette, palette).ok());
        const auto started = start_logging(filter_of("trace"));
        ASSERT_FALSE(started.ok());
        EXPECT_EQ(started.error(), LoggingStartError::PaletteInvalid);
        EXPECT_EQ(display_text(started.error()), "Palette parsing failed");
        EXPECT_FALSE(level_enabled(Level::Error));
        log_if_enabled(Level::Error, "dropped");
    }
    EXPECT_EQ(captured.take(), "");

    ASSERT_TRUE(platform::set_env(env_names::log_palette, "b9").ok());
    {
        // Released at once, as the launcher does.
        const auto started = start_logging(filter_of("info"));
        ASSERT_TRUE(started.ok());
    }
    EXPECT_TRUE(level_enabled(Level::Info));
    EXPECT_FALSE(level_enabled(Level::Debug));
    EXPECT_EQ(process_palette().style(Level::Error), (LevelStyle{true, 9}));
    log_if_enabled(Level::Error, "after the start");
    log_if_enabled(Level::Debug, "above the maximum");
    EXPECT_EQ(captured.take(), "ERROR [tovel_mira] after the start\n");

    // A second start changes nothing: not the sink, its level or the palette.
    ASSERT_TRUE(platform::set_env(env_names::log_palette, "1").ok());
    const auto again = start_logging(filter_of("trace"));
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), LoggingStartError::AlreadyStarted);
    EXPECT_EQ(display_text(again.error()), "Logger initialization failed");
    EXPECT_TRUE(level_enabled(Level::Info));
    EXPECT_FALSE(level_enabled(Level::Debug));
    EXPECT_EQ(process_palette().style(Level::Error), (LevelStyle{true, 9}));
    log_if_enabled(Level::Warn, "still written");
    log_if_enabled(Level::Trace, "still above the maximum");
    EXPECT_EQ(captured.take(), "WARN [tovel_mira] still written\n");
}

}  // namespace
}  // namespace tovel_mira::logging
