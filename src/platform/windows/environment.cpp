#include <windows.h>

#include "platform/platform.h"

namespace tovel_mira::platform {

namespace {

std::wstring wide(std::string_view utf8) {
    const std::u16string units = utf::to_utf16(utf8);
    return std::wstring(units.begin(), units.end());
}

}  // namespace

std::optional<utf::ForeignText> get_env(std::string_view name) {
    const std::wstring wide_name = wide(name);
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
            return utf::from_utf16_lossy(
                std::u16string_view(reinterpret_cast<const char16_t*>(buffer.data()), buffer.size()));
        }
        // Too small: `length` is the size needed, terminator included.
        buffer.assign(length, L'\0');
    }
}

Result<void, OsError> set_env(std::string_view name, std::string_view value) {
    if (!SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str())) {
        return fail(OsError{static_cast<std::int32_t>(GetLastError())});
    }
    return {};
}

}  // namespace tovel_mira::platform
