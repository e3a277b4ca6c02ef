// The logging start installs the process's one sink, which can happen once
// per process; so this program has one test that walks through the whole
// life of that sink in order.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/env_names.h"
#include "logging/emit.h"
#include "logging/palette.h"
#include "logging/start_logging.h"
#include "platform/platform.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tovel_mira::logging {
namespace {

// Points the process's standard error at a temporary file for the life of
// the object; the file is also neither a console nor a terminal's pipe, so
// the lines are plain.
class CapturedStandardError {
public:
    CapturedStandardError() : file_(std::tmpfile()) {
        if (file_ == nullptr) return;
#ifdef _WIN32
        saved_ = GetStdHandle(STD_ERROR_HANDLE);
        SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file_))));
#else
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(::fileno(file_), STDERR_FILENO);
#endif
    }
    ~CapturedStandardError() {
        if (file_ == nullptr) return;
#ifdef _WIN32
        SetStdHandle(STD_ERROR_HANDLE, saved_);
#else
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
#endif
        std::fclose(file_);
    }

    bool ready() const { return file_ != nullptr; }

    // What was written since the last call.
    std::string take() {
        std::string text;
        std::fseek(file_, static_cast<long>(taken_), SEEK_SET);
        char chunk[256];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file_)) > 0;) text.append(chunk, n);
        taken_ += text.size();
        return text;
    }

private:
    std::FILE* file_;
    std::size_t taken_ = 0;
#ifdef _WIN32
    HANDLE saved_ = nullptr;
#else
    int saved_ = -1;
#endif
};

LogFilterSpec filter_of(std::string_view text) {
    auto filter = parse_log_spec(text);
    EXPECT_TRUE(filter.ok()) << text;
    return std::move(filter).value();
}

void log_if_enabled(Level level, std::string_view message) {
    if (level_enabled(level)) emit(LogRecord{level, "tovel_mira", "tovel_mira", LogMessage(message)});
}

TEST(StartLogging, InstallsOneSinkForTheLifeOfTheProcess) {
    CapturedStandardError captured;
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
