#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/windows/system_call_seam.h"
#else
#include <unistd.h>

#include <cerrno>

#include "platform/posix/standard_streams.h"
#endif

namespace tovel_mira::platform {
namespace {

TEST(StandardStreams, WritingNothingSucceeds) {
    EXPECT_TRUE(write_all(StdStream::Output, "").ok());
}

// Standard error as the process was given it, or taken away for a moment.
TEST(StandardStreams, HasStreamTellsAMissingStreamFromAGivenOne) {
    // Needs a test process that was started with a standard error.
    EXPECT_TRUE(has_stream(StdStream::Error));
#ifdef _WIN32
    const HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
    // Both values count as missing: a null handle and INVALID_HANDLE_VALUE.
    for (const HANDLE missing : {HANDLE(nullptr), INVALID_HANDLE_VALUE}) {
        SetStdHandle(STD_ERROR_HANDLE, missing);
        // Both answers go into locals and are checked after the handle is back, so only these two
        // calls run without a standard error.
        const bool has = has_stream(StdStream::Error);
        // The bytes go nowhere, and that is no failure.
        const bool written = write_all(StdStream::Error, "dropped\n").ok();
        SetStdHandle(STD_ERROR_HANDLE, saved);
        EXPECT_FALSE(has);
        EXPECT_TRUE(written);
    }
#else
    // The duplicate keeps the stream open while descriptor 2 is closed, and dup2 later puts it
    // back under the same number.
    const int saved = ::dup(STDERR_FILENO);
    // Checked before the close: without a duplicate the test ends here, with standard error still
    // in place.
    ASSERT_GE(saved, 0);
    ::close(STDERR_FILENO);
    const bool has = has_stream(StdStream::Error);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    EXPECT_FALSE(has);
#endif
    // Shows that the stream was really put back for the tests that follow.
    EXPECT_TRUE(has_stream(StdStream::Error));
}

#ifdef _WIN32

// What a stand-in for WriteConsoleW or WriteFile does, call by call: take
// at most so many units (bytes for a file; 0 takes nothing and succeeds), or
// fail with an error code (written negated). Past the end of the script
// every call takes all it is offered. It keeps how many units each call was
// offered, and what it took.
struct WindowsWriteScript {
    explicit WindowsWriteScript(std::vector<long> script_steps) : steps(std::move(script_steps)) {}
    std::vector<long> steps;
    // Index of the step for the coming call; once it equals the number of steps, the script is
    // over.
    std::size_t next = 0;
    std::vector<DWORD> offered;
    std::u16string console_received;
    std::string file_received;
};

WindowsWriteScript* windows_script = nullptr;
const HANDLE stream_handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x4d0));

// The stand-in, as WriteConsoleW (units of char16_t, a reserved pointer)
// and as WriteFile (bytes, an OVERLAPPED pointer).
template <class Unit, class Reserved>
BOOL WINAPI scripted_write(HANDLE handle, const void* units, DWORD count, DWORD* written,
                           Reserved* reserved) {
    EXPECT_EQ(handle, stream_handle);
    EXPECT_EQ(reserved, nullptr);
    // Recorded before the outcome is decided, so failed calls count as well.
    windows_script->offered.push_back(count);
    *written = count;
    if (windows_script->next < windows_script->steps.size()) {
        const long step = windows_script->steps[windows_script->next++];
        // Negative steps are handled before the cast below, which would turn them into huge
        // unsigned counts.
        if (step < 0) {
            *written = 0;
            SetLastError(static_cast<DWORD>(-step));
            return FALSE;
        }
        *written = std::min(count, static_cast<DWORD>(step));
    }
    // Counts are in units, not bytes, so the pointer must have the unit's type for the append to
    // take the right length.
    const auto* taken = static_cast<const Unit*>(units);
    if constexpr (std::is_same_v<Unit, char16_t>) {
        windows_script->console_received.append(taken, *written);
    } else {
        windows_script->file_received.append(taken, *written);
    }
    return TRUE;
}

constexpr WriteConsoleCall scripted_write_console = scripted_write<char16_t, void>;
constexpr WriteFileCall scripted_write_file = scripted_write<char, OVERLAPPED>;

// Signed, because a script writes a failure as the negated code.
constexpr long write_fault = ERROR_WRITE_FAULT;
constexpr long no_data = ERROR_NO_DATA;  // the pipe's reader has gone
constexpr long invalid_handle = ERROR_INVALID_HANDLE;

std::u16string letters(std::size_t count) { return std::u16string(count, u'x'); }

TEST(StandardStreamsConsoleWrite, EveryUnitArrivesInWholeCharactersWithinTheLimit) {
    const std::size_t limit = console_write_limit;
    // The table spells out the offers as numbers, so a changed limit should stop here rather than
    // fail case by case.
    ASSERT_EQ(limit, 8192u);
    // One character outside the basic plane, so two char16_t units.
    const std::u16string pair = u"\U0001F600";
    struct Case {
        const char* name;
        std::u16string units;
        std::vector<long> steps;
        std::vector<DWORD> offered;
    };
    // For the pair across the limit the text has 8191 + 2 + 1 = 8194 units: a full first call
    // would split the pair, so 8191 are offered, then 3. In the last case 5000 of 8292 units are
    // taken, which leaves 3292, below the limit, for one more call.
    const Case cases[] = {
        {"taken at once", u"ERROR [tovel_mira] m\n", {}, {21}},
        {"exactly the limit", letters(limit), {}, {8192}},
        {"one past the limit", letters(limit + 1), {}, {8192, 1}},
        {"beyond twice the limit", letters(2 * limit + 5), {}, {8192, 8192, 5}},
        // The pair's high half would be the last unit of the first call.
        {"a pair across the limit", letters(limit - 1) + pair + u"y", {}, {8191, 3}},
        {"a pair just within the limit", letters(limit - 2) + pair + u"y", {}, {8192, 1}},
        {"taken in short writes", letters(30), {3, 10}, {30, 27, 17}},
        {"one unit a call", letters(4), {1, 1, 1, 1}, {4, 3, 2, 1}},
        {"a short write of a long text", letters(limit + 100), {5000}, {8192, 3292}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A script lives for one pass of the loop, so the pointer is set anew for each case and
        // cleared after the last.
        WindowsWriteScript script(c.steps);
        windows_script = &script;
        EXPECT_TRUE(
            write_console_units_through(scripted_write_console, stream_handle, c.units).ok());
        // Compared as a bool, so a failure prints the size received and not thousands of units.
        EXPECT_TRUE(script.console_received == c.units) << script.console_received.size();
        EXPECT_EQ(script.offered, c.offered);
    }
    windows_script = nullptr;
}

// A call that succeeds but takes nothing must end the text too, or the loop would offer the same
// units forever. It is expected to report ERROR_WRITE_FAULT, while a failed call reports its own
// code.
TEST(StandardStreamsConsoleWrite, AFailedOrEmptyCallEndsTheTextWithItsCode) {
    const std::size_t limit = console_write_limit;
    struct Case {
        const char* name;
        std::u16string units;
        std::vector<long> steps;
        std::size_t received;
        long code;
    };
    const Case cases[] = {
        {"fails at once", letters(21), {-invalid_handle}, 0, invalid_handle},
        {"takes nothing", letters(21), {0}, 0, write_fault},
        {"takes nothing after a short write", letters(21), {4, 0}, 4, write_fault},
        {"fails half-way, after a whole call",
         letters(limit + 100),
         {8192, -no_data},
         limit,
         no_data},
        {"fails after a short write", letters(21), {7, -no_data}, 7, no_data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowsWriteScript script(c.steps);
        windows_script = &script;
        const auto written =
            write_console_units_through(scripted_write_console, stream_handle, c.units);
        EXPECT_TRUE(script.console_received == c.units.substr(0, c.received))
            << script.console_received.size();
        // A call past the script would take all the rest, so the count proves that nothing was
        // tried after the failure.
        EXPECT_EQ(script.offered.size(), c.steps.size()) << "calls after the end";
        EXPECT_FALSE(written.ok());
        if (!written.ok()) {
            EXPECT_EQ(written.error().code, c.code);
        }
    }
    windows_script = nullptr;
}

TEST(StandardStreamsFileWrite, EveryByteArrivesOnceOrTheFailureEndsTheText) {
    const std::string line = "ERROR [tovel_mira] m\n";
    struct Case {
        const char* name;
        std::vector<long> steps;
        std::vector<DWORD> offered;
        std::string_view received;
        long code;  // 0: the write succeeds
    };
    // The line has 21 bytes: steps of 1 and 12 leave 20 and then 8 to offer, and a first step of 5
    // leaves 16.
    const Case cases[] = {
        {"taken at once", {}, {21}, line, 0},
        {"taken in short writes", {1, 12}, {21, 20, 8}, line, 0},
        {"fails at once", {-invalid_handle}, {21}, "", invalid_handle},
        {"takes nothing after a short write", {5, 0}, {21, 16}, "ERROR", write_fault},
        {"reader gone after a short write", {5, -no_data}, {21, 16}, "ERROR", no_data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowsWriteScript script(c.steps);
        windows_script = &script;
        const auto written = write_file_through(scripted_write_file, stream_handle, line);
        EXPECT_EQ(script.file_received, c.received);
        EXPECT_EQ(script.offered, c.offered);
        EXPECT_EQ(written.ok(), c.code == 0);
        if (!written.ok()) {
            EXPECT_EQ(written.error().code, c.code);
        }
    }
    windows_script = nullptr;
}

#else

// What a stand-in for write(2) does, call by call: take at most so many
// bytes, or fail with an errno (written negated). Past the end of the
// script every call takes all it is offered.
struct WriteScript {
    explicit WriteScript(std::vector<int> script_steps) : steps(std::move(script_steps)) {}
    std::vector<int> steps;
    std::size_t next = 0;
    // Counts interrupted and failed calls too, not just those that took bytes.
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
    // The line has 71 bytes. In the fourth case the short writes take 5 + 1 + 20 = 26 of them over
    // six steps, interruptions included, and a seventh call takes the other 45.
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
        // The first line uses up the script, so the second goes out in a single call, hence the
        // one added.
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
    // EINTR is retried, so the second case takes "ERRO", goes on past the interruption and ends at
    // EPIPE. EBADF also ends the line, but as a success: a closed stream has nowhere to put the
    // bytes.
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
        // Each step is used and no call follows the last one, even where the result is a success.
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
