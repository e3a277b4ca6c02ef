#include "support/child_process.h"

#include <algorithm>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "support/capture_file.h"
#include "support/windows_terminal_pipe.h"

namespace tovel_mira::test {

// The reading end of a terminal_pipe stream and what has come out of it;
// or the reading end of a full pipe, which is never read.
struct PipeCapture {
    HANDLE server = nullptr;
    std::string bytes;
    HANDLE unread = nullptr;
};

struct ChildProcess::State {
    HANDLE process = nullptr;
    HANDLE main_thread = nullptr;
    std::optional<int> exit_status;
    std::filesystem::path output_file;
    std::filesystem::path error_file;
    PipeCapture output_pipe;
    PipeCapture error_pipe;
    HANDLE input = nullptr;  // the write end of an input pipe
};

namespace {

std::wstring wide(const std::u16string& units) { return std::wstring(units.begin(), units.end()); }

// One word of a command line, quoted so that the C runtime's parser and
// CommandLineToArgvW give back exactly the word: backslashes are literal
// except in a run that ends at a double quote, where each one is doubled.
void append_quoted(std::wstring& line, const std::wstring& word) {
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += word;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') backslashes = backslashes * 2 + 1;
        line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring command_line(const std::vector<std::u16string>& arguments) {
    std::wstring line;
    for (const auto& word : arguments) {
        if (!line.empty()) line += L' ';
        append_quoted(line, wide(word));
    }
    return line;
}

// Windows compares variable names without regard to case.
bool same_name(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The name of "NAME=value"; a leading "=" belongs to the name ("=C:=C:\").
std::wstring_view name_of(std::wstring_view entry) { return entry.substr(0, entry.find(L'=', 1)); }

// A block of "NAME=value" entries, each ended by a zero, the whole ended by
// one more zero, sorted by name as CreateProcessW expects.
std::wstring environment_block(const std::vector<EnvironmentChange>& changes) {
    std::vector<std::wstring> entries;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
        entries.emplace_back(entry);
    }
    FreeEnvironmentStringsW(strings);
    for (const auto& change : changes) {
        std::wstring name = wide(change.name);
        std::erase_if(entries, [&](const std::wstring& e) { return same_name(name_of(e), name); });
        if (change.value) entries.push_back(name + L"=" + wide(*change.value));
    }
    std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        auto na = name_of(a), nb = name_of(b);
        return CompareStringOrdinal(na.data(), static_cast<int>(na.size()), nb.data(),
                                    static_cast<int>(nb.size()), TRUE) == CSTR_LESS_THAN;
    });
    std::wstring block;
    for (const auto& entry : entries) {
        block += entry;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

// The pipe is filled through a writing end that does not wait, until it
// takes nothing more; the child gets that end waiting again.
Result<HANDLE, std::string> full_pipe(HANDLE& reader) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE writer = nullptr;
    if (!CreatePipe(&reader, &writer, &inheritable, 4096)) {
        reader = nullptr;
        return fail("cannot create a pipe: error " + std::to_string(GetLastError()));
    }
    SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
    DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    if (!SetNamedPipeHandleState(writer, &mode, nullptr, nullptr)) {
        CloseHandle(writer);
        return fail("cannot stop a pipe waiting: error " + std::to_string(GetLastError()));
    }
    const std::string block(4096, 'x');
    DWORD filled = 0;
    for (DWORD written = 1; written != 0; filled += written) {
        if (!WriteFile(writer, block.data(), static_cast<DWORD>(block.size()), &written, nullptr) ||
            filled > (1u << 24)) {
            CloseHandle(writer);
            return fail("cannot fill a pipe: error " + std::to_string(GetLastError()));
        }
    }
    mode = PIPE_READMODE_BYTE | PIPE_WAIT;
    if (filled == 0 || !SetNamedPipeHandleState(writer, &mode, nullptr, nullptr)) {
        CloseHandle(writer);
        return fail("cannot make a full pipe wait: error " + std::to_string(GetLastError()));
    }
    return writer;
}

// Takes whatever the pipe holds now, without waiting for more.
void drain(PipeCapture& pipe) {
    DWORD available = 0;
    while (pipe.server != nullptr &&
           PeekNamedPipe(pipe.server, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        std::string chunk(available, '\0');
        DWORD read = 0;
        if (!ReadFile(pipe.server, chunk.data(), available, &read, nullptr) || read == 0) break;
        pipe.bytes.append(chunk, 0, read);
    }
}

// An inheritable handle for the child's stream, or NULL for no stream; a
// capture names its file in `file`, a terminal pipe its reading end in `pipe`.
Result<HANDLE, std::string> stream_handle(StreamSetup setup, std::filesystem::path& file,
                                          PipeCapture& pipe) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    switch (setup) {
        case StreamSetup::Absent: return HANDLE{nullptr};
        case StreamSetup::Capture: {
            file = new_capture_path();
            HANDLE handle = CreateFileW(
                file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                &inheritable, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
            if (handle == INVALID_HANDLE_VALUE) {
                return fail("cannot create " + file.string() + ": error " +
                            std::to_string(GetLastError()));
            }
            return handle;
        }
        case StreamSetup::BrokenPipe: {
            HANDLE reader = nullptr;
            HANDLE writer = nullptr;
            if (!CreatePipe(&reader, &writer, &inheritable, 0)) {
                return fail("cannot create a pipe: error " + std::to_string(GetLastError()));
            }
            CloseHandle(reader);
            return writer;
        }
        // Nobody reads while the child writes: the pipe's buffer must hold
        // everything a test expects.
        case StreamSetup::TerminalPipe: return terminal_pipe(pipe.server);
        case StreamSetup::FullPipe: return full_pipe(pipe.unread);
        case StreamSetup::FullDevice: return fail(std::string("Windows has no full device"));
        case StreamSetup::PseudoTerminal: break;
    }
    return fail(std::string("a pseudo-terminal exists only on POSIX"));
}

void close_handle(HANDLE handle) {
    if (handle != nullptr) CloseHandle(handle);
}

}  // namespace

Result<ChildProcess, std::string> ChildProcess::start(const ChildOptions& options) {
    auto state = std::make_unique<State>();
    auto output = stream_handle(options.output, state->output_file, state->output_pipe);
    if (!output) return fail(output.error());
    auto error = stream_handle(options.error, state->error_file, state->error_pipe);
    if (!error) {
        close_handle(output.value());
        return fail(error.error());
    }

    HANDLE input_read_end = nullptr;
    if (options.input_pipe) {
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        // Only the read end is inherited: a write end in any child would
        // keep the input from ever ending.
        if (!CreatePipe(&input_read_end, &state->input, &inheritable, 0) ||
            !SetHandleInformation(state->input, HANDLE_FLAG_INHERIT, 0)) {
            close_handle(output.value());
            close_handle(error.value());
            return fail("cannot create a pipe: error " + std::to_string(GetLastError()));
        }
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input_read_end;
    startup.hStdOutput = output.value();
    startup.hStdError = error.value();

    std::wstring line = command_line(options.arguments);
    std::wstring environment = environment_block(options.environment);
    std::wstring directory = options.working_directory.wstring();
    PROCESS_INFORMATION process{};
    BOOL started = CreateProcessW(
        options.program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
        environment.data(), directory.empty() ? nullptr : directory.c_str(), &startup, &process);
    DWORD start_error = GetLastError();
    close_handle(output.value());
    close_handle(error.value());
    close_handle(input_read_end);
    if (!started) {
        close_handle(state->input);
        remove_capture(state->output_file);
        remove_capture(state->error_file);
        return fail("cannot start " + options.program.string() + ": error " +
                    std::to_string(start_error));
    }
    state->process = process.hProcess;
    state->main_thread = process.hThread;
    return ChildProcess(std::move(state));
}

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;

ChildProcess::~ChildProcess() {
    if (!state_) return;
    terminate();
    CloseHandle(state_->process);
    CloseHandle(state_->main_thread);
    close_handle(state_->input);
    close_handle(state_->output_pipe.server);
    close_handle(state_->error_pipe.server);
    close_handle(state_->output_pipe.unread);
    close_handle(state_->error_pipe.unread);
    remove_capture(state_->output_file);
    remove_capture(state_->error_file);
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds timeout) {
    if (state_->exit_status) return state_->exit_status;
    if (WaitForSingleObject(state_->process, static_cast<DWORD>(timeout.count())) ==
        WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(state_->process, &code);
        state_->exit_status = static_cast<int>(code);
    }
    return state_->exit_status;
}

void ChildProcess::terminate() {
    if (state_->exit_status) return;
    TerminateProcess(state_->process, 1);
    wait_for_exit(std::chrono::milliseconds(INFINITE));
}

bool ChildProcess::write_input(std::string_view bytes) {
    DWORD written = 0;
    return state_->input != nullptr &&
           WriteFile(state_->input, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) &&
           written == bytes.size();
}

void ChildProcess::close_input() {
    close_handle(state_->input);
    state_->input = nullptr;
}

namespace {

// Reads a value out of the child's memory.
template <class T>
bool read_child(HANDLE process, ULONG_PTR address, T& value) {
    SIZE_T read = 0;
    return ReadProcessMemory(process, reinterpret_cast<const void*>(address), &value, sizeof value,
                             &read) &&
           read == sizeof value;
}

// A thread stopped inside NtDelayExecution(alertable, interval), under Wine
// as on Windows, reports the stub's instruction after its call into the
// kernel; where the call's arguments are then is the architecture's own.
#if defined(__x86_64__) || defined(__aarch64__)
// 64-bit: the arguments stay in the registers they were passed in. x86-64's
// stubs are 32 bytes, the interval's address in RDX; ARM64's are a system
// call and a return, 16 bytes apart, the interval's address in X1.
constexpr DWORD context_flags = CONTEXT_CONTROL | CONTEXT_INTEGER;
#if defined(__x86_64__)
constexpr ULONG_PTR stub_size = 32;
ULONG_PTR instruction_pointer(const CONTEXT& context) { return context.Rip; }
ULONG_PTR second_argument(const CONTEXT& context) { return context.Rdx; }
#else
constexpr ULONG_PTR stub_size = 16;
ULONG_PTR instruction_pointer(const CONTEXT& context) { return context.Pc; }
ULONG_PTR second_argument(const CONTEXT& context) { return context.X1; }
#endif
bool interval_address(HANDLE, const CONTEXT& context, ULONG_PTR& address) {
    address = second_argument(context);
    return true;
}
#else
// 32-bit: the stack holds, as on entry to the stub, the return address and
// then the two arguments.
constexpr DWORD context_flags = CONTEXT_CONTROL;
constexpr ULONG_PTR stub_size = 16;
ULONG_PTR instruction_pointer(const CONTEXT& context) { return context.Eip; }
bool interval_address(HANDLE process, const CONTEXT& context, ULONG_PTR& address) {
    DWORD frame[3] = {};  // return address, alertable, interval
    if (!read_child(process, context.Esp, frame)) return false;
    address = frame[2];
    return true;
}
#endif

// Whether a stopped thread is inside NtDelayExecution with an interval that
// delays: Sleep and SleepEx end there. Sleep's interval is relative, so
// negative, and zero for a mere yield. ntdll lies at the same address in
// every process of one architecture, so this process's copy names the
// child's stub.
bool in_timed_delay(HANDLE process, const CONTEXT& context) {
    static const auto stub = reinterpret_cast<ULONG_PTR>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDelayExecution"));
    const ULONG_PTR at = instruction_pointer(context);
    if (stub == 0 || at < stub || at >= stub + stub_size) return false;
    ULONG_PTR address = 0;
    LARGE_INTEGER interval{};
    return interval_address(process, context, address) && address != 0 &&
           read_child(process, address, interval) && interval.QuadPart < 0;
}

}  // namespace

// Windows keeps no thread state that Wine fills in (its process list
// reports every thread as just initialised), so the main thread is stopped
// for a moment and asked where it is.
bool ChildProcess::main_thread_asleep() const {
    if (state_->exit_status) return false;
    if (SuspendThread(state_->main_thread) == static_cast<DWORD>(-1)) return false;
    CONTEXT context{};
    context.ContextFlags = context_flags;
    const bool asleep =
        GetThreadContext(state_->main_thread, &context) && in_timed_delay(state_->process, context);
    ResumeThread(state_->main_thread);
    return asleep;
}

namespace {

std::string captured(PipeCapture& pipe, const std::filesystem::path& file) {
    if (pipe.server == nullptr) return read_capture(file);
    drain(pipe);
    return pipe.bytes;
}

}  // namespace

std::string ChildProcess::captured_output() const {
    return captured(state_->output_pipe, state_->output_file);
}
std::string ChildProcess::captured_error() const {
    return captured(state_->error_pipe, state_->error_file);
}

}  // namespace tovel_mira::test
