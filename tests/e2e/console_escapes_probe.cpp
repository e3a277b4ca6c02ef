// Writes whether the console this program is attached to interprets escape
// sequences: "console escapes: on" or "console escapes: off" and a line
// feed, on standard output; "console escapes: no console" when it has none.
//
// The console test runs it before and after the launcher on one console.
// The mode is the console's and outlives the process that set it, so the
// two lines show whether the launcher switched it on. A console that draws
// escape sequences the same either way (as Wine's does on a terminal) shows
// nothing else of the switch.

#include <windows.h>

#include <string>
#include <string_view>

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace {

std::string_view escapes_state() {
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return "no console";
    DWORD mode = 0;
    const BOOL read = GetConsoleMode(console, &mode);
    CloseHandle(console);
    if (!read) return "no console";
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ? "on" : "off";
}

}  // namespace

int main() {
    const std::string line = "console escapes: " + std::string(escapes_state()) + "\n";
    DWORD written = 0;
    const BOOL wrote = WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(),
                                 static_cast<DWORD>(line.size()), &written, nullptr);
    return wrote && written == line.size() ? 0 : 1;
}
