#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

#ifndef _WIN32
#include <unistd.h>

#include <cerrno>

#include "platform/posix/standard_streams.h"
#endif

namespace tovel_mira::platform {
namespace {

TEST(StandardStreams, WritingNothingSucceeds) {
    EXPECT_TRUE(write_all(StdStream::Output, "").ok());
}

#ifndef _WIN32

// What a stand-in for write(2) does, call by call: take at most so many
// bytes, or fail with an errno (written negated). Past the end of the
// script every call takes all it is offered.
struct WriteScript {
    explicit WriteScript(std::vector<int> script_steps) : steps(std::move(script_steps)) {}
    std::vector<int> steps;
    std::size_t next = 0;
    int calls = 0;
    std::string received;
};

WriteScript* script = nullptr;

ssize_t scripted_write(int descriptor, const void* bytes, std::size_t count) {
    EXPECT_EQ(descriptor, STDERR_FILENO);
    ++script->calls;
    if (script->next < script->steps.size()) {
        const int step = script->steps[script->next++];
        if (step < 0) {
            errno = -step;
            return -1;
        }
        count = std::min(count, static_cast<std::size_t>(step));
    }
    script->received.append(static_cast<const char*>(bytes), count);
    return static_cast<ssize_t>(count);
}

TEST(StandardStreamsWriteLoop, EveryLineArrivesWholeAndOnceThroughInterruptionsAndShortWrites) {
    const std::string line =
        "ERROR [tovel_mira] start_service error: \"Tovel mira library not found\"\n";
    struct Case {
        const char* name;
        std::vector<int> steps;
        int calls;
    };
    const Case cases[] = {
        {"taken at once", {}, 1},
        {"interrupted before the first byte", {-EINTR, -EINTR}, 3},
        {"taken in short writes", {1, 30, 7}, 4},
        {"interrupted between short writes", {5, -EINTR, 1, -EINTR, -EINTR, 20}, 7},
        {"one byte a call", std::vector<int>(line.size(), 1), static_cast<int>(line.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteScript lines_script(c.steps);
        script = &lines_script;
        // Two lines in a row: the second starts where the first ended.
        EXPECT_TRUE(write_all_through(scripted_write, STDERR_FILENO, line).ok());
        EXPECT_TRUE(write_all_through(scripted_write, STDERR_FILENO, line).ok());
        EXPECT_EQ(lines_script.received, line + line);
        EXPECT_EQ(lines_script.calls, c.calls + 1);
    }
    script = nullptr;
}

TEST(StandardStreamsWriteLoop, AFailureEndsTheLineAndAClosedStreamSwallowsIt) {
    struct Case {
        const char* name;
        std::vector<int> steps;
        std::string_view received;
        int code;  // 0: the write succeeds
    };
    const Case cases[] = {
        {"no space", {-ENOSPC}, "", ENOSPC},
        {"reader gone after a short write", {4, -EINTR, -EPIPE}, "ERRO", EPIPE},
        {"stream not given", {-EBADF}, "", 0},
        {"stream closed after a short write", {4, -EBADF}, "ERRO", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteScript failing_script(c.steps);
        script = &failing_script;
        const auto written =
            write_all_through(scripted_write, STDERR_FILENO, "ERROR [tovel_mira] m\n");
        EXPECT_EQ(failing_script.received, c.received);
        EXPECT_EQ(failing_script.calls, static_cast<int>(c.steps.size()));
        if (c.code == 0) {
            EXPECT_TRUE(written.ok());
        } else {
            ASSERT_FALSE(written.ok());
            EXPECT_EQ(written.error().code, c.code);
        }
    }
    script = nullptr;
}

#endif

}  // namespace
}  // namespace tovel_mira::platform
