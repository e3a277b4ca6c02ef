// The fatal reports' Windows half: the launcher's own, and the crash
// report's filter, the process-wide filter for exceptions that no handler
// takes. The filter runs while the process is crashing, so it allocates
// nothing, formats nothing with the C runtime and takes no lock that a
// thread of this process may hold:
// - the text is built in static buffers (platform/fatal_report.h), and
//   the stack walk and the naming of modules take no lock
//   (platform/windows/stack_walk.h);
// - the bytes go straight to the system (OutputDebugStringW, and the write
//   loops of win32.h, which allocate nothing), past the log sink, but under
//   its stream lock (platform/standard_error_lock.h): the service's threads
//   log through the sink while this thread crashes, and a line that is
//   being written is finished before the report. The wait for the lock is
//   bounded, because its holder may be stuck (a pipe that nobody reads),
//   or be a thread that crashed too and waits for ever (crash_turn.h).
// - the backtrace switch was read when the filter was installed: reading
//   the environment now would take the process's environment lock.

#include <windows.h>

#include <cstdint>
#include <span>

#include "platform/crash_turn.h"
#include "platform/fatal_report.h"
#include "platform/platform.h"
#include "platform/standard_error_lock.h"
#include "platform/windows/stack_walk.h"
#include "platform/windows/win32.h"

namespace tovel_mira::platform {

namespace {

bool with_stack = false;
// The filter that was there before ours: the C runtime's, which hands some
// faults to handlers registered with signal().
LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;

// Which crashed thread writes the report, and whether the report has been
// written or is being written.
CrashTurns crash_turns;
volatile LONG report_claimed = 0;

// Static, not on the stack: a stack overflow leaves next to no stack, and
// only one report is ever written.
TOVEL_MIRA_BSS char report_bytes[16384];
TOVEL_MIRA_BSS wchar_t report_units[16384];
TOVEL_MIRA_BSS std::uintptr_t crash_frames[max_frames];
// The crashed thread's registers, for the walk to change; static as the
// other buffers, for the context is large.
TOVEL_MIRA_BSS CONTEXT unwound;

// How long a crashed thread waits for the thread that reports its stack
// overflow. Thread creation blocks while another thread holds the loader
// lock; the report is then written on the crashed thread after all.
constexpr DWORD fresh_thread_wait_ms = 10000;

// What the reporting needs of the crashed thread.
struct Crash {
    const EXCEPTION_POINTERS* info = nullptr;
    DWORD thread = 0;
    // Its stack: where a frame can be read safely.
    stack::StackBounds stack;
};

Crash crashed;

// Long enough for any line that is not stuck.
constexpr std::uint32_t stream_lock_wait_ms = 1000;

// The debugger output first, as for the log lines: standard error may block.
void send(std::string_view utf8) {
    // Kept until the process ends, which the exception is about to do: the
    // report is the last text, and no line starts after it.
    (void)lock_standard_error_within(stream_lock_wait_ms);
    const int units =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), report_units,
                            static_cast<int>(std::size(report_units) - 1));
    report_units[units > 0 ? units : 0] = L'\0';
    OutputDebugStringW(report_units);
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (is_missing(error)) return;
    DWORD mode = 0;
    if (GetConsoleMode(error, &mode)) {
        (void)write_console_units(
            error, std::u16string_view(reinterpret_cast<const char16_t*>(report_units),
                                       static_cast<std::size_t>(units > 0 ? units : 0)));
    } else {
        (void)write_file(error, utf8);
    }
}

void write_report(const Crash& crash) {
    // Written once, by whichever thread comes first.
    if (InterlockedExchange(&report_claimed, 1) != 0) return;
    const EXCEPTION_RECORD& record = *crash.info->ExceptionRecord;
    fatal::ExceptionFacts facts;
    facts.code = record.ExceptionCode;
    if ((record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION ||
         record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR) &&
        record.NumberParameters >= 2) {
        facts.access = fatal::access_from_system(record.ExceptionInformation[0]);
        facts.access_address = record.ExceptionInformation[1];
    }
    facts.thread = crash.thread;
    facts.place = place_of(reinterpret_cast<std::uintptr_t>(record.ExceptionAddress));
    fatal::FixedText out(report_bytes, sizeof report_bytes);
    fatal::append_first_line(out, facts);
    std::optional<std::span<const std::uintptr_t>> frames;
    if (with_stack) {
        unwound = *crash.info->ContextRecord;
        frames = std::span<const std::uintptr_t>(
            crash_frames, walk_stack(unwound, crash.stack, crash_frames, max_frames));
    }
    fatal::append_trace(out, frames, place_of);
    send(out.view());
}

DWORD WINAPI report_on_fresh_stack(void*) {
    write_report(crashed);
    return 0;
}

LONG WINAPI report_crash(EXCEPTION_POINTERS* info) {
    // A fault that the earlier filter resolves is no crash.
    if (previous_filter != nullptr) {
        const LONG verdict = previous_filter(info);
        if (verdict != EXCEPTION_CONTINUE_SEARCH) return verdict;
    }
    switch (crash_turns.take(GetCurrentThreadId())) {
        case CrashTurn::Report: break;
        case CrashTurn::HandOn: return EXCEPTION_CONTINUE_SEARCH;
        case CrashTurn::Wait:
            for (;;) Sleep(INFINITE);
    }
    crashed = {info, GetCurrentThreadId(), current_stack()};
    if (info->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW) {
        // What is left of this stack is a page or so, less than the system
        // calls below need: the report is written by a thread with a stack
        // of its own, made now because a thread of the service may overflow
        // (SetThreadStackGuarantee would cover only the threads that call it).
        const HANDLE reporter = CreateThread(nullptr, 64 * 1024, report_on_fresh_stack, nullptr,
                                             STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (reporter != nullptr) {
            WaitForSingleObject(reporter, fresh_thread_wait_ms);
            CloseHandle(reporter);
        }
    }
    // Every other exception, or a reporter that could not start in time.
    write_report(crashed);
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

std::string_view fatal_report(std::string_view message, bool with_trace) {
    static TOVEL_MIRA_BSS char bytes[16384];
    fatal::FixedText out(bytes, sizeof bytes);
    fatal::append_first_line(out, message);
    std::optional<std::span<const std::uintptr_t>> frames;
    std::uintptr_t addresses[max_frames];
    if (with_trace) {
        // The walk starts in this function, at the return from the capture.
        CONTEXT context;
        RtlCaptureContext(&context);
        frames = std::span<const std::uintptr_t>(
            addresses, walk_stack(context, current_stack(), addresses, max_frames));
    }
    fatal::append_trace(out, frames, place_of);
    return out.view();
}

void install_crash_report(bool with_stack_trace) {
    with_stack = with_stack_trace;
    // Made now, while the heap is sound, should nothing have logged yet.
    (void)standard_error_lock();
    previous_filter = SetUnhandledExceptionFilter(report_crash);
}

}  // namespace tovel_mira::platform
