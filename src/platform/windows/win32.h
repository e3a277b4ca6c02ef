#pragma once
// What the Windows half of the platform layer writes in more than one place:
// the standard handles, the thread's last error as an OsError, text between
// the program's UTF-8 and the API's wide strings, and the write loops of a
// file and a console. Private to platform/windows.

#include <windows.h>

#include <string>
#include <string_view>

#include "common/utf.h"
#include "platform/platform.h"

namespace tovel_mira::platform {

inline HANDLE std_handle(StdStream stream) {
    switch (stream) {
        case StdStream::Input: return GetStdHandle(STD_INPUT_HANDLE);
        case StdStream::Output: return GetStdHandle(STD_OUTPUT_HANDLE);
        case StdStream::Error: return GetStdHandle(STD_ERROR_HANDLE);
    }
    return nullptr;
}

// A windowless process whose parent handed over no stream has none.
inline bool is_missing(HANDLE handle) {
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

// Read at once after the failing call: what follows may set it anew.
inline OsError last_error() { return OsError{static_cast<std::int32_t>(GetLastError())}; }

// Ill-formed UTF-8 arrives as U+FFFD.
inline std::wstring to_wide(std::string_view utf8) {
    const std::u16string units = utf::to_utf16(utf8);
    return std::wstring(units.begin(), units.end());
}

// Unpaired surrogates leave as U+FFFD, and the result says so.
inline utf::ForeignText from_wide(std::wstring_view units) {
    return utf::from_utf16_lossy(
        std::u16string_view(reinterpret_cast<const char16_t*>(units.data()), units.size()));
}

// Every byte to a file or pipe, in as many calls as it takes. Allocates
// nothing, so the crash report writes with it too.
Result<void, OsError> write_file(HANDLE file, std::string_view bytes);

// Every unit to a console, in calls small enough for any console, each
// ending on a whole character. Allocates nothing.
Result<void, OsError> write_console_units(HANDLE console, std::u16string_view units);

}  // namespace tovel_mira::platform
