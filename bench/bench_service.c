/*
 * The service library of the whole-process measurement: start_service ends
 * the process at once, so that a run of a launcher costs exactly its
 * start-up, options, logging start, library load and call, and the peak
 * memory of the process is its peak at the call.
 *
 * Under Windows the exit status is that peak working set in KiB: once the
 * process has ended, Wine no longer reports its memory figures to the
 * timer, so the process reads them itself. Natively the timer gets them
 * from the system when it collects the process.
 */
#include <tovel_mira/service.h>

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#else
#include <unistd.h>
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
    _exit(0);
#endif
    return 0;
}
TOVEL_MIRA_CHECK_START_SERVICE(start_service);
