/* How a calling program starts tovel_mira.exe, tells whether the service
 * started, ties the launcher's life to its own and stops it.
 *
 * Quoting. Windows passes a program one command-line string, and the
 * program splits it into arguments (the C runtime and CommandLineToArgvW by
 * the same rules). Each value must therefore be quoted so that the split
 * gives it back exactly, whatever it holds: spaces, a trailing backslash,
 * double quotes, any Unicode character. See append_quoted below.
 *
 * Started or failed. The launcher prints nothing when the service starts,
 * and one line on standard error when the library cannot be loaded or has
 * no start_service; in both cases it then stays alive for ever. It ends
 * early only after a command-line error (status 2, with a report on
 * standard error) or a fatal error of its own (70), or when the library
 * ends the process or crashes. So this program hands the launcher a pipe as
 * standard error and waits, for a bounded time, for whichever comes first:
 * the failure line, the launcher's end, or the end of the wait. Silence
 * until then means "no failure reported", not "the service is ready": a
 * service that must say so signals it itself.
 *
 * Lifetime. The launcher never ends by itself, so whoever starts it decides
 * when it ends. By default this program puts it in a job object that ends
 * every process in it when the job's last handle closes; this program holds
 * the only one, so the launcher ends when this program does, however that
 * happens: a return, a crash, or TerminateProcess from outside. The launcher
 * is started suspended and resumed only once it is in the job, so it never
 * runs outside. A caller that already runs inside a job (a service host, a
 * build system) gets a job nested in that one, which Windows 8 and later
 * allow; where the system refuses, this program ends the launcher before it
 * ran and says so, rather than leave it running untied. With --outlive the
 * launcher gets no job of this program and runs on after it; whoever ends it
 * then has only its process id, which the system may have given to another
 * process by then.
 *
 * Stopping. The process handle that CreateProcessW returned stays open for
 * the launcher's whole life: while it is open the process id cannot be
 * reused, and TerminateProcess on it can only ever end this launcher.
 * There is no stop request to send: the launcher has no channel for one. A
 * service that must finish work before its end offers its own (a named
 * event it waits on, say) and the caller uses it before TerminateProcess.
 *
 * Usage: start_launcher [--outlive] <path of tovel_mira.exe> <root> <version> [<seconds to wait>]
 * Prints the launcher's process id once it has started it, then waits for
 * the outcome (10 seconds unless given). After a failure, or when the
 * launcher could not be started or ended by itself, it says why on
 * standard error and exits with 1, the launcher ended. With no failure
 * reported it then reads its standard input: at a line "stop" it ends the
 * launcher by its handle, prints "start_launcher: stopped the launcher,
 * status 1" on standard error and exits with 0; at the end of the input it
 * exits with 0, and the launcher ends with it. With --outlive it exits with
 * 0 at the end of the wait, leaving the launcher running. Build with
 * mingw-w64:
 * i686-w64-mingw32-gcc -municode start_launcher.c -o start_launcher.exe */
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

/* The launcher's failure line begins so, whatever the reason it gives. */
static const char failure_prefix[] = "ERROR [tovel_mira] start_service error: ";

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

/* The launcher's command line, to be freed by the caller; NULL when memory
 * runs out. */
static wchar_t* launcher_command_line(const wchar_t* exe, const wchar_t* root,
                                      const wchar_t* version)
{
    const size_t room = 2 * (wcslen(exe) + wcslen(root) + wcslen(version)) + 32;
    wchar_t* line = calloc(room, sizeof *line);
    if (line == NULL) return NULL;
    /* The values are attached with "=", so that one beginning with "-", or
     * an empty one, is still taken as the value. */
    append_quoted(line, exe);
    wcscat(line, L" --root=");
    append_quoted(line, root);
    wcscat(line, L" --version=");
    append_quoted(line, version);
    return line;
}

/* Starts the launcher suspended, with `error_pipe` as its standard error
 * and no other handle of this process: the attribute list names the one
 * handle it may inherit, so that no other inheritable handle (this
 * program's own standard streams, say) stays open in a process that never
 * ends. Its standard input and output are left empty. 0, or the system's
 * error code. */
static DWORD start_suspended_with_error_pipe(const wchar_t* exe, wchar_t* line, HANDLE error_pipe,
                                             PROCESS_INFORMATION* process)
{
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(NULL, 1, 0, &size);
    LPPROC_THREAD_ATTRIBUTE_LIST attributes = malloc(size);
    if (attributes == NULL) return ERROR_NOT_ENOUGH_MEMORY;
    DWORD error = 0;
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
        error = GetLastError();
    } else {
        STARTUPINFOEXW startup = {0};
        startup.StartupInfo.cb = sizeof startup;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdError = error_pipe;
        startup.lpAttributeList = attributes;
        /* CreateProcessW may write to the line, so it must not be a
         * constant. */
        if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                       &error_pipe, sizeof error_pipe, NULL, NULL) ||
            !CreateProcessW(exe, line, NULL, NULL, TRUE,
                            EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED, NULL, NULL,
                            &startup.StartupInfo, process)) {
            error = GetLastError();
        }
        DeleteProcThreadAttributeList(attributes);
    }
    free(attributes);
    return error;
}

/* The launcher's standard error as it arrives, read by a thread of its own
 * so that the main thread can wait for it with a bound. The reader takes
 * everything until the stream ends, keeping the beginning: a launcher that
 * writes into a full pipe would stop. */
struct error_stream {
    HANDLE pipe;    /* the read end */
    HANDLE arrived; /* auto-reset: more text, or the end of the stream */
    CRITICAL_SECTION lock;
    char text[4096];
    size_t length;
};

static DWORD WINAPI read_error_stream(void* context)
{
    struct error_stream* stream = context;
    char chunk[512];
    DWORD got = 0;
    /* ReadFile fails with ERROR_BROKEN_PIPE once every write end is closed. */
    while (ReadFile(stream->pipe, chunk, sizeof chunk, &got, NULL) && got > 0) {
        EnterCriticalSection(&stream->lock);
        const size_t room = sizeof stream->text - 1 - stream->length;
        const size_t kept = got < room ? got : room;
        memcpy(stream->text + stream->length, chunk, kept);
        stream->length += kept;
        stream->text[stream->length] = '\0';
        LeaveCriticalSection(&stream->lock);
        SetEvent(stream->arrived);
    }
    SetEvent(stream->arrived);
    return 0;
}

/* Copies the launcher's failure line, with its line feed, into `line`, once
 * a whole one has arrived; FALSE until then. The launcher writes it first,
 * but a library's initialisation may have written before it. */
static BOOL find_failure_line(struct error_stream* stream, char* line, size_t room)
{
    BOOL found = FALSE;
    EnterCriticalSection(&stream->lock);
    for (const char* start = stream->text; *start != '\0' && !found;) {
        const char* end = strchr(start, '\n');
        if (end == NULL) break;
        const size_t length = (size_t)(end - start) + 1;
        if (strncmp(start, failure_prefix, sizeof failure_prefix - 1) == 0 && length < room) {
            memcpy(line, start, length);
            line[length] = '\0';
            found = TRUE;
        }
        start = end + 1;
    }
    LeaveCriticalSection(&stream->lock);
    return found;
}

/* A job that ends the processes in it when its last handle closes; NULL,
 * with the system's error code in `error`, when it cannot be made. */
static HANDLE kill_on_close_job(DWORD* error)
{
    HANDLE job = CreateJobObjectW(NULL, NULL);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {0};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job == NULL ||
        !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        *error = GetLastError();
        if (job != NULL) CloseHandle(job);
        return NULL;
    }
    return job;
}

/* Puts the suspended launcher in `job`, and makes sure that it has not run
 * yet: resumed before it is in the job, it would run untied for a moment,
 * and a crash of this program then would leave it running for ever. 0, or
 * the system's error code. */
static DWORD tie_to_job(HANDLE job, const PROCESS_INFORMATION* process)
{
    if (!AssignProcessToJobObject(job, process->hProcess)) return GetLastError();
    /* SuspendThread gives the count before it: 0 for a running thread. */
    const DWORD suspended = SuspendThread(process->hThread);
    if (suspended == (DWORD)-1) return GetLastError();
    ResumeThread(process->hThread);
    return suspended > 0 ? 0 : ERROR_INVALID_STATE;
}

static DWORD milliseconds_left(ULONGLONG deadline)
{
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : (DWORD)(deadline - now);
}

/* Waits for whichever comes first: the failure line, the launcher's end or
 * the end of the wait; says what it was, and gives this program's exit
 * status. `reader` is the thread that reads `stream`. */
static int wait_for_outcome(HANDLE launcher, struct error_stream* stream, HANDLE reader,
                            ULONGLONG wait_ms)
{
    const ULONGLONG deadline = GetTickCount64() + wait_ms;
    HANDLE events[2] = {launcher, stream->arrived};
    for (;;) {
        const DWORD woken = WaitForMultipleObjects(2, events, FALSE, milliseconds_left(deadline));
        if (woken == WAIT_TIMEOUT) return 0;
        if (woken == WAIT_OBJECT_0) {
            /* Ended by itself: a command-line error (status 2), a fatal
             * error of its own (70), or a library that ended the process or
             * crashed in start_service. Its report is whole once the stream
             * ends, which its end brings at once. */
            DWORD status = 0;
            GetExitCodeProcess(launcher, &status);
            const BOOL whole =
                WaitForSingleObject(reader, milliseconds_left(deadline)) == WAIT_OBJECT_0;
            EnterCriticalSection(&stream->lock);
            fprintf(stderr, "start_launcher: the launcher ended with status %lu:\n%s", status,
                    stream->text);
            LeaveCriticalSection(&stream->lock);
            if (!whole) fputs("start_launcher: (its standard error did not end)\n", stderr);
            return 1;
        }
        if (woken == WAIT_OBJECT_0 + 1) {
            char failure[sizeof stream->text];
            /* Not yet a whole line, or the beginning of a longer report. */
            if (!find_failure_line(stream, failure, sizeof failure)) continue;
            fprintf(stderr, "start_launcher: the service did not start: %s", failure);
            /* The launcher would stay for ever, with nothing to do. */
            TerminateProcess(launcher, 1);
            WaitForSingleObject(launcher, INFINITE);
            return 1;
        }
        fprintf(stderr, "start_launcher: WaitForMultipleObjects failed, error %lu\n",
                GetLastError());
        return 1;
    }
}

/* Reads this program's standard input on a thread of its own until a line
 * "stop" (returns 1) or the end of the input (returns 0; so does an absent
 * standard input). */
static DWORD WINAPI read_commands(void* unused)
{
    (void)unused;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char line[64];
    size_t length = 0;
    char c;
    DWORD got = 0;
    while (input != NULL && input != INVALID_HANDLE_VALUE && ReadFile(input, &c, 1, &got, NULL) &&
           got == 1) {
        if (c != '\n') {
            if (length < sizeof line - 1) line[length++] = c;
            continue;
        }
        if (length > 0 && line[length - 1] == '\r') --length;
        line[length] = '\0';
        if (strcmp(line, "stop") == 0) return 1;
        length = 0;
    }
    return 0;
}

/* The status a launcher stopped by this program ends with: whatever
 * TerminateProcess is given is what GetExitCodeProcess then reports. */
static const UINT stopped_status = 1;

/* Keeps the started launcher until this program is told to stop it or its
 * input ends; gives this program's exit status. */
static int keep_until_told(HANDLE launcher)
{
    HANDLE reader = CreateThread(NULL, 0, read_commands, NULL, 0, NULL);
    if (reader == NULL) {
        fprintf(stderr, "start_launcher: cannot read standard input, error %lu\n", GetLastError());
        return 1;
    }
    HANDLE events[2] = {launcher, reader};
    DWORD status = 0;
    const DWORD woken = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    if (woken == WAIT_OBJECT_0) {
        GetExitCodeProcess(launcher, &status);
        fprintf(stderr, "start_launcher: the launcher ended with status %lu\n", status);
        return 1;
    }
    DWORD command = 0;
    if (woken != WAIT_OBJECT_0 + 1 || !GetExitCodeThread(reader, &command)) {
        fprintf(stderr, "start_launcher: WaitForMultipleObjects failed, error %lu\n",
                GetLastError());
        return 1;
    }
    /* At the end of the input this program returns, its job handle closes,
     * and the system ends the launcher. */
    if (command == 0) return 0;
    if (!TerminateProcess(launcher, stopped_status)) {
        fprintf(stderr, "start_launcher: TerminateProcess failed, error %lu\n", GetLastError());
        return 1;
    }
    /* TerminateProcess only starts the end; the status is final once the
     * handle is signalled. */
    WaitForSingleObject(launcher, INFINITE);
    GetExitCodeProcess(launcher, &status);
    fprintf(stderr, "start_launcher: stopped the launcher, status %lu\n", status);
    return 0;
}

int wmain(int argc, wchar_t** argv)
{
    /* The launcher's lines are passed on byte for byte, each line feed
     * without a carriage return before it. */
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const BOOL outlive = argc > 1 && wcscmp(argv[1], L"--outlive") == 0;
    if (outlive) {
        --argc;
        ++argv;
    }
    wchar_t* end = L"";
    const unsigned long wait_seconds = argc == 5 ? wcstoul(argv[4], &end, 10) : 10;
    if ((argc != 4 && argc != 5) || *end != L'\0' || wait_seconds == 0) {
        fputs("usage: start_launcher [--outlive] <path of tovel_mira.exe> <root> <version> "
              "[<seconds to wait>]\n",
              stderr);
        return 2;
    }
    const ULONGLONG wait_ms = 1000ULL * wait_seconds;

    DWORD job_error = 0;
    HANDLE job = outlive ? NULL : kill_on_close_job(&job_error);
    if (!outlive && job == NULL) {
        fprintf(stderr, "start_launcher: cannot make a job object, error %lu\n", job_error);
        return 1;
    }
    wchar_t* line = launcher_command_line(argv[1], argv[2], argv[3]);
    if (line == NULL) {
        fputs("start_launcher: out of memory\n", stderr);
        return 1;
    }
    /* The read end stays here; the write end is made for the launcher to
     * inherit. */
    HANDLE read_end = NULL;
    HANDLE write_end = NULL;
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, NULL, TRUE};
    if (!CreatePipe(&read_end, &write_end, &inheritable, 0) ||
        !SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0)) {
        fprintf(stderr, "start_launcher: CreatePipe failed, error %lu\n", GetLastError());
        return 1;
    }
    PROCESS_INFORMATION process;
    const DWORD start_error = start_suspended_with_error_pipe(argv[1], line, write_end, &process);
    free(line);
    /* Only the launcher may hold a write end: the stream ends when the
     * launcher does, and not before this copy is closed. */
    CloseHandle(write_end);
    if (start_error != 0) {
        fprintf(stderr, "start_launcher: CreateProcessW failed, error %lu\n", start_error);
        return 1;
    }
    const DWORD tie_error = job == NULL ? 0 : tie_to_job(job, &process);
    if (tie_error != 0) {
        /* It has not run a single instruction: ending it loses nothing. */
        TerminateProcess(process.hProcess, 1);
        fprintf(stderr,
                "start_launcher: cannot put the launcher in a job object, error %lu; "
                "--outlive starts it without one\n",
                tie_error);
        return 1;
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    printf("%lu\n", process.dwProcessId);
    fflush(stdout);

    static struct error_stream stream;
    stream.pipe = read_end;
    stream.arrived = CreateEventW(NULL, FALSE, FALSE, NULL);
    InitializeCriticalSection(&stream.lock);
    HANDLE reader =
        stream.arrived == NULL ? NULL : CreateThread(NULL, 0, read_error_stream, &stream, 0, NULL);
    if (reader == NULL) {
        fprintf(stderr, "start_launcher: cannot read the launcher's standard error, error %lu\n",
                GetLastError());
        TerminateProcess(process.hProcess, 1);
        return 1;
    }
    const int outcome = wait_for_outcome(process.hProcess, &stream, reader, wait_ms);
    /* After a "started", the launcher's standard error is the service's:
     * the reader goes on taking it while this program runs, and once this
     * program has ended, the service's writes there fail. A caller that
     * lets the launcher outlive it and wants them hands it a file instead. */
    if (outcome != 0 || outlive) return outcome;
    return keep_until_told(process.hProcess);
}
