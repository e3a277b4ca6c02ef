/* How a calling program starts tovel_mira.exe so that the launcher receives
 * its root and version exactly as given, whatever they hold: spaces, a
 * trailing backslash, double quotes, any Unicode character.
 *
 * Windows passes a program one command-line string, and the program splits
 * it into arguments (the C runtime and CommandLineToArgvW by the same
 * rules). Each value must therefore be quoted so that the split gives it
 * back: see append_quoted below.
 *
 * Usage: start_launcher <path of tovel_mira.exe> <root> <version>
 * Prints the launcher's process id and leaves it running. Build with
 * mingw-w64: i686-w64-mingw32-gcc -municode start_launcher.c -o start_launcher.exe */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

/* Appends `value` to `line` as the rest of one argument, in double quotes.
 * Inside them, backslashes are literal unless they come right before a
 * double quote: there, 2n backslashes stand for n, and 2n+1 for n followed
 * by a literal quote. So each backslash before a quote in the value, and
 * each one at its end (before the closing quote), is doubled, and each
 * quote gets one backslash more. `"D:\"` would arrive as `D:"`; `"D:\\"`
 * arrives as `D:\`. `line` needs room for 2 * wcslen(value) + 3 more. */
static void append_quoted(wchar_t* line, const wchar_t* value)
{
    wchar_t* out = line + wcslen(line);
    size_t backslashes = 0;
    *out++ = L'"';
    for (const wchar_t* c = value; *c != L'\0'; ++c) {
        if (*c == L'\\') {
            ++backslashes;
            continue;
        }
        if (*c == L'"') backslashes = 2 * backslashes + 1;
        for (; backslashes > 0; --backslashes) *out++ = L'\\';
        *out++ = *c;
    }
    for (backslashes *= 2; backslashes > 0; --backslashes) *out++ = L'\\';
    *out++ = L'"';
    *out = L'\0';
}

/* Starts the launcher; its process id, or 0 with the reason in
 * GetLastError(). */
static DWORD start_launcher(const wchar_t* exe, const wchar_t* root, const wchar_t* version)
{
    const size_t room = 2 * (wcslen(exe) + wcslen(root) + wcslen(version)) + 32;
    wchar_t* line = calloc(room, sizeof *line);
    if (line == NULL) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    /* The values are attached with "=", so that one beginning with "-", or
     * an empty one, is still taken as the value. */
    append_quoted(line, exe);
    wcscat(line, L" --root=");
    append_quoted(line, root);
    wcscat(line, L" --version=");
    append_quoted(line, version);

    STARTUPINFOW startup = {0};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    /* CreateProcessW may write to the line, so it must not be a constant. */
    const BOOL started = CreateProcessW(exe, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process);
    const DWORD error = GetLastError();
    free(line);
    if (!started) {
        SetLastError(error);
        return 0;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return process.dwProcessId;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4) {
        fputs("usage: start_launcher <path of tovel_mira.exe> <root> <version>\n", stderr);
        return 2;
    }
    const DWORD id = start_launcher(argv[1], argv[2], argv[3]);
    if (id == 0) {
        fprintf(stderr, "start_launcher: CreateProcessW failed, error %lu\n", GetLastError());
        return 1;
    }
    printf("%lu\n", id);
    return 0;
}
