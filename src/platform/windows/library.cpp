#include <windows.h>

#include "platform/platform.h"
#include "platform/windows/system_call_seam.h"
#include "platform/windows/win32.h"

namespace tovel_mira::platform {

const char* const dynamic_library_prefix = "";
const char* const dynamic_library_suffix = ".dll";

Result<LibraryHandle, OsError> load_library(std::string_view file_name) {
    // A missing drive or a bad medium must not stop the process with a
    // dialog box that nobody sees; the failure is reported as a value.
    DWORD previous_mode = 0;
    const bool mode_changed = SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previous_mode) != 0;
    HMODULE module = nullptr;
    OsError load_error;
    {
        const std::wstring name = to_wide(file_name);
        module = LoadLibraryExW(name.c_str(), nullptr, 0);
        // Taken at once: what follows may set the thread's last error anew.
        if (module == nullptr) load_error = last_error();
    }
    if (mode_changed && previous_mode != SEM_FAILCRITICALERRORS) {
        SetThreadErrorMode(previous_mode, nullptr);
    }
    if (module == nullptr) return fail(load_error);
    return static_cast<LibraryHandle>(module);
}

std::string library_path_through(ModuleFileNameCall module_file_name, HMODULE library) {
    // A path may be longer than MAX_PATH; the call cuts it to the buffer
    // and says so only by filling the buffer completely.
    std::wstring units(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            module_file_name(library, units.data(), static_cast<DWORD>(units.size()));
        if (length == 0) return {};
        if (length < units.size()) {
            units.resize(length);
            return from_wide(units).text;
        }
        // Beyond the longest path Windows can have, something is wrong.
        if (units.size() >= 32768) return {};
        units.resize(units.size() * 2);
    }
}

std::string library_path(LibraryHandle library) {
    return library_path_through(GetModuleFileNameW, static_cast<HMODULE>(library));
}

Result<EntryPoint, OsError> find_entry_point(LibraryHandle library, const char* name) {
    const FARPROC address = GetProcAddress(static_cast<HMODULE>(library), name);
    if (address == nullptr) return fail(last_error());
    return reinterpret_cast<EntryPoint>(address);
}

}  // namespace tovel_mira::platform
