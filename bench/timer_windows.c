/* The timer's Windows half: CreateProcessW from inside one running process,
 * so that under Wine the session's own start-up is paid once and not by
 * each measured run. The peak working set comes as the exit status: the
 * benchmark service reads it in the process itself (see bench_service.c). */
#include "timer.h"

#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* A launcher that does not find the benchmark service sleeps for ever. */
enum { run_limit_ms = 30000 };

/* No Windows process runs in less; anything below is a status of the
 * launcher's own, such as 2 after a command-line error. */
enum { least_peak_kib = 1024 };

static double now_ms(void)
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return (double)counter.QuadPart * 1e3 / (double)frequency.QuadPart;
}

static wchar_t* widen(const char* text)
{
    const int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, NULL, 0);
    wchar_t* wide = malloc(sizeof(wchar_t) * (size_t)units);
    if (wide != NULL) MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, units);
    return wide;
}

/* Every argument in double quotes: the benchmark's arguments hold neither
 * quotes nor trailing backslashes, which would need escaping. */
static char* command_line(char** argv)
{
    size_t length = 1;
    for (char** arg = argv; *arg != NULL; ++arg) length += strlen(*arg) + 3;
    char* line = malloc(length);
    if (line == NULL) return NULL;
    line[0] = '\0';
    for (char** arg = argv; *arg != NULL; ++arg) {
        if (arg != argv) strcat(line, " ");
        strcat(line, "\"");
        strcat(line, *arg);
        strcat(line, "\"");
    }
    return line;
}

int run_program(char** argv, struct run_figures* figures)
{
    char* line = command_line(argv);
    wchar_t* wide_line = line != NULL ? widen(line) : NULL;
    wchar_t* wide_path = widen(argv[0]);
    free(line);
    if (wide_line == NULL || wide_path == NULL) {
        fprintf(stderr, "out of memory\n");
        return -1;
    }

    /* No standard handles: the windowless launcher's usual state. */
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    const double start = now_ms();
    const BOOL started = CreateProcessW(wide_path, wide_line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process);
    free(wide_line);
    free(wide_path);
    if (!started) {
        fprintf(stderr, "cannot start %s: error %lu\n", argv[0], (unsigned long)GetLastError());
        return -1;
    }
    const DWORD waited = WaitForSingleObject(process.hProcess, run_limit_ms);
    const double end = now_ms();
    int result = 0;
    DWORD status = 0;
    if (waited != WAIT_OBJECT_0) {
        fprintf(stderr, "%s still running after %d ms: terminated\n", argv[0], run_limit_ms);
        TerminateProcess(process.hProcess, 1);
        result = -1;
    } else if (!GetExitCodeProcess(process.hProcess, &status) || status < least_peak_kib) {
        fprintf(stderr, "%s did not end through the benchmark service (status %lu)\n", argv[0],
                (unsigned long)status);
        result = -1;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    figures->wall_ms = end - start;
    figures->peak_kib = (unsigned long)status;
    return result;
}
