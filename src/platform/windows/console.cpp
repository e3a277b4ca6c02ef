#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/terminal_pipe_name.h"
#include "platform/windows/win32.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace tovel_mira::platform {

namespace {

Result<void, OsError> switch_on_escapes(HANDLE console) {
    DWORD mode = 0;
    if (!GetConsoleMode(console, &mode)) return fail(last_error());
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return {};
    if (!SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
        return fail(last_error());
    return {};
}

// A socket counts as a pipe too: the system does not tell them apart.
bool is_pipe(HANDLE handle) { return GetFileType(handle) == FILE_TYPE_PIPE; }

// The name of the object behind the handle, as the system reports it in
// UTF-16 (unpaired surrogates possible); nullopt when it reports none. A
// disk file reports its path.
std::optional<std::u16string> file_name(HANDLE handle) {
    // FILE_NAME_INFO is a length followed by the name; 528 bytes hold a
    // pipe name of a terminal emulator with room to spare.
    constexpr std::size_t buffer_size = 528;
    alignas(FILE_NAME_INFO) unsigned char buffer[buffer_size];
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, buffer, buffer_size))
        return std::nullopt;
    const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer);
    constexpr std::size_t max_units =
        (buffer_size - offsetof(FILE_NAME_INFO, FileName)) / sizeof(WCHAR);
    std::size_t units = info->FileNameLength / sizeof(WCHAR);
    if (units > max_units) units = max_units;
    const auto* name = reinterpret_cast<const char16_t*>(info->FileName);
    return std::u16string(name, units);
}

}  // namespace

Result<void, OsError> enable_console_escapes() {
    // The console's own output buffer, not standard error: the mode is the
    // console's, and standard error may be redirected.
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return fail(last_error());
    auto switched = switch_on_escapes(console);
    CloseHandle(console);
    return switched;
}

bool is_terminal(StdStream stream) {
    if (is_console(stream)) return true;
    for (const StdStream other : {StdStream::Input, StdStream::Output, StdStream::Error}) {
        if (other != stream && is_console(other)) return false;
    }
    const HANDLE handle = std_handle(stream);
    // A disk file reports its path as its name, and a path may hold
    // anything; only a pipe's name tells of a terminal.
    if (is_missing(handle) || !is_pipe(handle)) return false;
    const auto name = file_name(handle);
    return name && is_terminal_pipe_name(*name);
}

}  // namespace tovel_mira::platform
