// Starts a program from a console with the streams that a POSIX layer's
// terminal emulator may leave it: standard input this program's own (the
// console it runs on), standard output none, standard error a pipe named
// as the emulator names its pipes ("msys-…-pty…-to-master"), which this
// program reads. What arrives on the pipe is written to FILE as it arrives.
// It ends once the program has ended and the pipe has no writer left, with
// status 0; with 1 when it cannot set that up.
//   terminal_pipe_parent.exe FILE PROGRAM
//
// The console test runs it on Wine's console, where the rule that another
// standard stream on a console means a redirected stream must hold for
// standard input too.

#include <windows.h>

#include <string>

#include "support/windows_terminal_pipe.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 1;
    const HANDLE file = CreateFileW(argv[1], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE server = nullptr;
    const auto client = tovel_mira::test::terminal_pipe(server);
    HANDLE input = nullptr;
    if (file == INVALID_HANDLE_VALUE || !client ||
        !DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_INPUT_HANDLE), GetCurrentProcess(),
                         &input, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        return 1;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = nullptr;
    startup.hStdError = client.value();
    // Named by its full path, as a shell names what it starts.
    wchar_t program[MAX_PATH];
    const DWORD length = GetFullPathNameW(argv[2], MAX_PATH, program, nullptr);
    if (length == 0 || length >= MAX_PATH) return 1;
    std::wstring line = std::wstring(L"\"") + program + L"\"";
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return 1;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Only the program holds the pipe's writing end now: reading ends when
    // it has gone.
    CloseHandle(client.value());
    CloseHandle(input);
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(server, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        DWORD written = 0;
        if (!WriteFile(file, buffer, read, &written, nullptr) || written != read) return 1;
    }
    CloseHandle(file);
    return 0;
}
