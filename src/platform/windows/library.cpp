#include <windows.h>

#include "platform/platform.h"

namespace tovel_mira::platform {

const char* const dynamic_library_prefix = "";
const char* const dynamic_library_suffix = ".dll";

std::optional<LibraryHandle> load_library(std::string_view file_name) {
    // A missing drive or a bad medium must not stop the process with a
    // dialog box that nobody sees; the failure is reported as a value.
    DWORD previous_mode = 0;
    const bool mode_changed = SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previous_mode) != 0;
    HMODULE module = nullptr;
    {
        const std::u16string name = utf::to_utf16(file_name);
        module = LoadLibraryExW(reinterpret_cast<LPCWSTR>(name.c_str()), nullptr, 0);
    }
    if (mode_changed && previous_mode != SEM_FAILCRITICALERRORS) {
        SetThreadErrorMode(previous_mode, nullptr);
    }
    if (module == nullptr) return std::nullopt;
    return static_cast<LibraryHandle>(module);
}

Result<EntryPoint, std::int32_t> find_entry_point(LibraryHandle library, const char* name) {
    const FARPROC address = GetProcAddress(static_cast<HMODULE>(library), name);
    if (address == nullptr) return fail(static_cast<std::int32_t>(GetLastError()));
    return reinterpret_cast<EntryPoint>(address);
}

}  // namespace tovel_mira::platform
