#include <windows.h>

#include <cinttypes>
#include <cstdio>

#include "platform/platform.h"
#include "platform/windows/win32.h"

namespace tovel_mira::platform {

void exit_process(int status) { ExitProcess(static_cast<UINT>(status)); }

void sleep_milliseconds(std::uint32_t milliseconds) { Sleep(milliseconds); }

std::string stack_trace() {
    void* frames[62];
    const USHORT count = CaptureStackBackTrace(0, 62, frames, nullptr);
    std::string out;
    for (USHORT i = 0; i < count; ++i) {
        // The walk can end on a null return address; asked about address 0,
        // the module lookup answers with the exe itself, which would print
        // a bogus exe+0xffc00000.
        if (frames[i] == nullptr) continue;
        // Module and offset: enough to name the frame later with the exe's
        // symbol file, and needs no debug help library at run time.
        HMODULE module = nullptr;
        wchar_t path[MAX_PATH] = L"";
        const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
        char line[160];
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCWSTR>(frames[i]), &module) &&
            GetModuleFileNameW(module, path, MAX_PATH) > 0) {
            const wchar_t* name = path;
            for (const wchar_t* p = path; *p; ++p) {
                if (*p == L'\\' || *p == L'/') name = p + 1;
            }
            std::snprintf(line, sizeof line, "%4u: %s+0x%" PRIxPTR "\n", static_cast<unsigned>(i),
                          from_wide(name).text.c_str(),
                          address - reinterpret_cast<std::uintptr_t>(module));
        } else {
            std::snprintf(line, sizeof line, "%4u: 0x%" PRIxPTR "\n", static_cast<unsigned>(i), address);
        }
        out += line;
    }
    return out;
}

}  // namespace tovel_mira::platform
