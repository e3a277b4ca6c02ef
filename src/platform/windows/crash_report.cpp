// The crash report's filter: the process-wide filter for exceptions that
// no handler takes. It runs while the process is crashing, so it allocates
// nothing, formats nothing with the C runtime and takes no lock that a
// thread of this process may hold:
// - the text is built in static buffers (platform/crash_report.h);
// - modules are found with VirtualQuery and named by their mapped file
//   (GetMappedFileNameW), system calls that take no lock of this process,
//   where GetModuleFileNameW would take the loader lock;
// - the bytes go straight to the system (OutputDebugStringW, and the write
//   loops of win32.h, which allocate nothing), past the log sink and its
//   stream lock. The lock is not taken at all, not even with a bounded
//   wait: every line of the sink is one write call, and so is this report,
//   so neither can cut the other; and once start_service has been called
//   the sink writes nothing more.
// - the backtrace switch was read when the filter was installed: reading
//   the environment now would take the process's environment lock.

#include <windows.h>
#include <psapi.h>

#include <cstdint>

#include "platform/crash_report.h"
#include "platform/platform.h"
#include "platform/windows/win32.h"

namespace tovel_mira::platform {

namespace {

bool with_stack = false;
// The filter that was there before ours: the C runtime's, which hands some
// faults to handlers registered with signal().
LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;

// The thread whose crash is being reported (0 while none is), and whether
// the report has been written or is being written.
volatile LONG reporting_thread = 0;
volatile LONG report_claimed = 0;

// Static, not on the stack: a stack overflow leaves next to no stack, and
// only one report is ever written. Placed in .bss by name: with one section
// per object, the linker would put them into .data, 50 KiB of zeros in the
// exe.
#define TOVEL_MIRA_BSS __attribute__((section(".bss")))
TOVEL_MIRA_BSS char report_bytes[16384];
TOVEL_MIRA_BSS wchar_t report_units[16384];
TOVEL_MIRA_BSS wchar_t module_path[MAX_PATH];
TOVEL_MIRA_BSS char module_name[MAX_PATH * 3];

constexpr unsigned max_frames = 62;
// How long a crashed thread waits for the thread that reports its stack
// overflow. Thread creation blocks while another thread holds the loader
// lock; the report is then written on the crashed thread after all.
constexpr DWORD fresh_thread_wait_ms = 10000;

// What the reporting needs of the crashed thread.
struct Crash {
    const EXCEPTION_POINTERS* info = nullptr;
    DWORD thread = 0;
    // Its stack, all of it committed: where a frame can be read safely.
    std::uintptr_t stack_low = 0;
    std::uintptr_t stack_high = 0;
};

Crash crashed;

// The module that holds `address` and the offset into it. The name is in a
// static buffer, valid until the next call.
crash::CodePlace place_of(std::uintptr_t address) {
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(reinterpret_cast<LPCVOID>(address), &region, sizeof region) == 0 ||
        region.Type != MEM_IMAGE) {
        return {{}, address};
    }
    const DWORD length =
        K32GetMappedFileNameW(GetCurrentProcess(), region.AllocationBase, module_path, MAX_PATH);
    if (length == 0) return {{}, address};
    const wchar_t* name = module_path;
    for (DWORD i = 0; i < length; ++i) {
        if (module_path[i] == L'\\' || module_path[i] == L'/') name = module_path + i + 1;
    }
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(module_path + length - name),
                            module_name, sizeof module_name, nullptr, nullptr);
    if (bytes <= 0) return {{}, address};
    return {std::string_view(module_name, static_cast<std::size_t>(bytes)),
            address - reinterpret_cast<std::uintptr_t>(region.AllocationBase)};
}

// Whether a word at `address` lies on the crashed thread's stack, where it
// can be read without faulting.
bool on_stack(const Crash& crash, std::uintptr_t address) {
    return address % sizeof(std::uintptr_t) == 0 && address >= crash.stack_low &&
           address <= crash.stack_high - sizeof(std::uintptr_t);
}

// The thread's information block is read from its own segment register:
// NtCurrentTeb() and the compiler's segment intrinsics draw a warning from
// GCC 12.
#if defined(__x86_64__)

// x86-64: the callers by the unwind data (.pdata/.xdata) that every function
// but a leaf carries, applied to a copy of the crashed thread's registers.
// A place without unwind data is taken for a leaf, whose return address is
// on top of the stack. Static, as the other buffers: the context is large.
TOVEL_MIRA_BSS CONTEXT unwound;

void append_callers(crash::FixedText& out, const Crash& crash) {
    unwound = *crash.info->ContextRecord;
    for (unsigned i = 1; i < max_frames; ++i) {
        DWORD64 image_base = 0;
        if (PRUNTIME_FUNCTION function =
                RtlLookupFunctionEntry(unwound.Rip, &image_base, nullptr)) {
            void* handler_data = nullptr;
            DWORD64 establisher_frame = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, unwound.Rip, function, &unwound,
                             &handler_data, &establisher_frame, nullptr);
        } else {
            if (!on_stack(crash, unwound.Rsp)) return;
            unwound.Rip = *reinterpret_cast<const DWORD64*>(unwound.Rsp);
            unwound.Rsp += sizeof(DWORD64);
        }
        if (unwound.Rip == 0 || !crash::append_frame(out, i, place_of(unwound.Rip))) return;
        if (!on_stack(crash, unwound.Rsp)) return;
    }
}

const NT_TIB* current_thread_block() {
    const NT_TIB* block = nullptr;
    __asm__("movq %%gs:0x30, %0" : "=r"(block));
    return block;
}

#else

// 32-bit x86: the callers by the chain of saved frame pointers; each link is
// checked to lie on the crashed thread's stack, above the one before, so
// that a register that holds no frame pointer ends the walk instead of
// faulting. Code built without frame pointers shows fewer frames.
void append_callers(crash::FixedText& out, const Crash& crash) {
    std::uintptr_t frame = crash.info->ContextRecord->Ebp;
    for (unsigned i = 1; i < max_frames; ++i) {
        if (!on_stack(crash, frame) || !on_stack(crash, frame + sizeof(std::uintptr_t))) return;
        const auto* link = reinterpret_cast<const std::uintptr_t*>(frame);
        const std::uintptr_t return_address = link[1];
        if (return_address == 0 || !crash::append_frame(out, i, place_of(return_address))) return;
        if (link[0] <= frame) return;
        frame = link[0];
    }
}

const NT_TIB* current_thread_block() {
    const NT_TIB* block = nullptr;
    __asm__("movl %%fs:0x18, %0" : "=r"(block));
    return block;
}

#endif

// Frames from the faulting instruction outwards.
void append_frames(crash::FixedText& out, const Crash& crash) {
    const auto fault =
        reinterpret_cast<std::uintptr_t>(crash.info->ExceptionRecord->ExceptionAddress);
    if (crash::append_frame(out, 0, place_of(fault))) append_callers(out, crash);
}

// The debugger output first, as for the log lines: standard error may block.
void send(std::string_view utf8) {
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
    crash::ExceptionFacts facts;
    facts.code = record.ExceptionCode;
    if ((record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION ||
         record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR) &&
        record.NumberParameters >= 2) {
        facts.access = crash::access_from_system(record.ExceptionInformation[0]);
        facts.access_address = record.ExceptionInformation[1];
    }
    facts.thread = crash.thread;
    facts.place = place_of(reinterpret_cast<std::uintptr_t>(record.ExceptionAddress));
    crash::FixedText out(report_bytes, sizeof report_bytes);
    crash::append_first_line(out, facts);
    if (with_stack) {
        crash::append_trace_heading(out);
        append_frames(out, crash);
    } else {
        crash::append_note(out);
    }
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
    const auto self = static_cast<LONG>(GetCurrentThreadId());
    const LONG owner = InterlockedCompareExchange(&reporting_thread, self, 0);
    // A fault in the report itself: the system takes over at once.
    if (owner == self) return EXCEPTION_CONTINUE_SEARCH;
    // Another thread crashed first; its report is on the way, and the
    // system's handling of its exception ends the process.
    if (owner != 0) {
        for (;;) Sleep(INFINITE);
    }
    const NT_TIB* tib = current_thread_block();
    crashed = {info, GetCurrentThreadId(), reinterpret_cast<std::uintptr_t>(tib->StackLimit),
               reinterpret_cast<std::uintptr_t>(tib->StackBase)};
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

void install_crash_report(bool with_stack_trace) {
    with_stack = with_stack_trace;
    previous_filter = SetUnhandledExceptionFilter(report_crash);
}

}  // namespace tovel_mira::platform
