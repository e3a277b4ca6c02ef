#include <windows.h>

#include <charconv>
#include <cstdint>
#include <limits>

#include "platform/platform.h"
#include "platform/windows/win32.h"

namespace tovel_mira::platform {

void exit_process(int status) { ExitProcess(static_cast<UINT>(status)); }

void sleep_milliseconds(std::uint32_t milliseconds) { Sleep(milliseconds); }

namespace {

// Numbers by std::to_chars, not snprintf: mingw-w64's printf family, with
// its floating-point formatting, would be 24 KiB of the exe for this alone.
void append_number(std::string& out, std::uintptr_t value, int base) {
    char digits[std::numeric_limits<std::uintptr_t>::digits10 + 1];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
    out.append(digits, end);
}

}  // namespace

std::string stack_trace() {
    void* frames[62];
    const USHORT count = CaptureStackBackTrace(0, 62, frames, nullptr);
    std::string out;
    for (USHORT i = 0; i < count; ++i) {
        // A null return address is the end of the thread's stack: asked
        // about address 0, the module lookup answers with the exe itself,
        // which would print a bogus exe+0xffc00000, and what a walk finds
        // beyond it (64-bit Wine goes on) is stale stack, not frames.
        if (frames[i] == nullptr) break;
        // Module and offset: enough to name the frame later with the exe's
        // symbol file, and needs no debug help library at run time.
        HMODULE module = nullptr;
        wchar_t path[MAX_PATH] = L"";
        const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
        // The frame's number right-aligned in four columns, then ": ".
        const std::size_t number_start = out.size();
        append_number(out, i, 10);
        if (const std::size_t width = out.size() - number_start; width < 4)
            out.insert(number_start, 4 - width, ' ');
        out += ": ";
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                   GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCWSTR>(frames[i]), &module) &&
            GetModuleFileNameW(module, path, MAX_PATH) > 0) {
            const wchar_t* name = path;
            for (const wchar_t* p = path; *p; ++p) {
                if (*p == L'\\' || *p == L'/') name = p + 1;
            }
            out += from_wide(name).text;
            out += "+0x";
            append_number(out, address - reinterpret_cast<std::uintptr_t>(module), 16);
        } else {
            out += "0x";
            append_number(out, address, 16);
        }
        out += '\n';
    }
    return out;
}

}  // namespace tovel_mira::platform
