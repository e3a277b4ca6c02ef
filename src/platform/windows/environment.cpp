#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/windows/win32.h"

namespace tovel_mira::platform {

std::optional<utf::ForeignText> get_env(std::string_view name) {
    const std::wstring wide_name = to_wide(name);
    std::wstring buffer(64, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), buffer.data(),
                                                     static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return utf::ForeignText{};  // set, and empty
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return from_wide(buffer);
        }
        // Too small: `length` is the size needed, terminator included.
        buffer.assign(length, L'\0');
    }
}

Result<void, OsError> set_env(std::string_view name, std::string_view value) {
    const std::wstring wide_name = to_wide(name);
    const std::wstring wide_value = to_wide(value);
    // The C runtime took its own copy of the environment at start, and a
    // service library built against the same runtime reads that copy with
    // getenv; only the runtime's own call updates it. That call updates the
    // system's block as well, but takes an empty value for removal, so the
    // system call comes after it and has the last word.
    if (_wputenv((wide_name + L"=" + wide_value).c_str()) != 0) {
        return fail(OsError{errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER});
    }
    if (!SetEnvironmentVariableW(wide_name.c_str(), wide_value.c_str())) {
        return fail(last_error());
    }
    return {};
}

}  // namespace tovel_mira::platform
