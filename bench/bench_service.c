/*
 * The service library of the whole-process measurement: start_service ends
 * the process at once, so that a run of a launcher costs exactly its
 * start-up, options, logging start, library load and call, and the peak
 * memory of the process is its peak at the call.
 *
 * The process reads its own peak and hands it to the timer. Under Windows
 * the exit status is the peak working set in KiB: once the process has
 * ended, Wine no longer reports its memory figures. Natively it is the
 * kernel's high-water mark of this process (VmHWM), written in decimal to
 * file descriptor 3, a pipe from the timer: what wait4 reports instead
 * (ru_maxrss) also counts the memory of the spawning process before the
 * exec, which is larger than either launcher.
 *
 * Natively, with BENCH_SMAPS_FILE set, the process also copies its memory
 * map (/proc/self/smaps) into that file, for bench/memory_by_mapping.py.
 */
#include <tovel_mira/service.h>

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#else
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void copy_memory_map(void)
{
    const char* path = getenv("BENCH_SMAPS_FILE");
    if (path == NULL) return;
    const int in = open("/proc/self/smaps", O_RDONLY);
    const int out = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char buffer[8192];
    ssize_t length;
    while (in >= 0 && out >= 0 && (length = read(in, buffer, sizeof buffer)) > 0) {
        (void)write(out, buffer, (size_t)length);
    }
    if (in >= 0) close(in);
    if (out >= 0) close(out);
}

/* Copies the figure of "VmHWM:   1234 kB" from /proc/self/status to fd 3,
 * with nothing but system calls: no stdio buffer in the figure. */
static void report_peak_kib(void)
{
    char status[4096];
    const int fd = open("/proc/self/status", O_RDONLY);
    if (fd < 0) return;
    const ssize_t length = read(fd, status, sizeof status - 1);
    close(fd);
    if (length <= 0) return;
    status[length] = '\0';
    const char* field = strstr(status, "VmHWM:");
    if (field == NULL) return;
    field += strlen("VmHWM:");
    while (*field == ' ' || *field == '\t') ++field;
    const char* end = field;
    while (*end >= '0' && *end <= '9') ++end;
    (void)write(3, field, (size_t)(end - field));
}
#endif

TOVEL_MIRA_SERVICE_EXPORT int32_t TOVEL_MIRA_CDECL start_service(const char* root, const char* version)
{
    (void)root;
    (void)version;
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS memory;
    UINT peak_kib = 0;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory)) {
        peak_kib = (UINT)(memory.PeakWorkingSetSize / 1024);
    }
    /* Not ExitProcess: no library detach routines, no runtime shutdown. */
    TerminateProcess(GetCurrentProcess(), peak_kib);
#else
    /* The peak first: copying the map must not raise it. */
    report_peak_kib();
    copy_memory_map();
    _exit(0);
#endif
    return 0;
}
TOVEL_MIRA_CHECK_START_SERVICE(start_service);
