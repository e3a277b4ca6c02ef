/*
 * A sample service library for the tovel_mira launcher.
 *
 * It does what a real service does with the launcher's call: it copies the
 * two values (the pointers die when start_service returns), starts a worker
 * thread of its own and returns at once. The worker appends one line
 *
 *     heartbeat <version> <count>
 *
 * to <root>/heartbeat.log every second, creating the directory first, and
 * logs the same text through the launcher as a debug record of the target
 * "sample_service" (TOVEL_MIRA_LOG=sample_service=debug shows it). Under a
 * host that offers no logging it only writes the file.
 */
#define _POSIX_C_SOURCE 200809L

#include <tovel_mira/service.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

/* ---- The few system calls the worker needs, per platform ------------- */

#ifdef _WIN32

#define PATH_SEPARATOR "\\"

static int is_separator(char c) { return c == '\\' || c == '/'; }

/* The launcher hands over UTF-8; Windows paths are UTF-16. */
static wchar_t* to_wide(const char* utf8)
{
    int units = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, NULL, 0);
    if (units <= 0) return NULL;
    wchar_t* wide = malloc((size_t)units * sizeof(wchar_t));
    if (wide != NULL) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, units);
    return wide;
}

static void make_directory(const char* path)
{
    wchar_t* wide = to_wide(path);
    if (wide == NULL) return;
    CreateDirectoryW(wide, NULL); /* an existing directory is fine */
    free(wide);
}

static void append_to_file(const char* path, const char* text)
{
    wchar_t* wide = to_wide(path);
    if (wide == NULL) return;
    HANDLE file = CreateFileW(wide, FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    free(wide);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text, (DWORD)strlen(text), &written, NULL);
    CloseHandle(file);
}

static void sleep_one_second(void) { Sleep(1000); }

static void heartbeat_loop(void* argument);

static DWORD WINAPI thread_entry(LPVOID argument)
{
    heartbeat_loop(argument);
    return 0;
}

static int start_thread(void* argument)
{
    HANDLE thread = CreateThread(NULL, 0, thread_entry, argument, 0, NULL);
    if (thread == NULL) return -1;
    CloseHandle(thread);
    return 0;
}

#else

#define PATH_SEPARATOR "/"

static int is_separator(char c) { return c == '/'; }

static void make_directory(const char* path)
{
    mkdir(path, 0777); /* an existing directory is fine */
}

static void append_to_file(const char* path, const char* text)
{
    int file = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (file < 0) return;
    ssize_t ignored = write(file, text, strlen(text));
    (void)ignored;
    close(file);
}

static void sleep_one_second(void)
{
    struct timespec second = {1, 0};
    nanosleep(&second, NULL);
}

static void heartbeat_loop(void* argument);

static void* thread_entry(void* argument)
{
    heartbeat_loop(argument);
    return NULL;
}

static int start_thread(void* argument)
{
    pthread_t thread;
    if (pthread_create(&thread, NULL, thread_entry, argument) != 0) return -1;
    pthread_detach(thread);
    return 0;
}

#endif

/* ---- The service --------------------------------------------------------- */

struct heartbeat {
    char* log_path;
    char* version;
    const struct tovel_mira_host* host; /* NULL under a host without the API */
};

static const char log_target[] = "sample_service";

static char* copy_text(const char* text)
{
    size_t size = strlen(text) + 1;
    char* copy = malloc(size);
    if (copy != NULL) memcpy(copy, text, size);
    return copy;
}

/* Creates every missing directory on the way to `path`, `path` included. */
static void make_directories(const char* path)
{
    char* prefix = copy_text(path);
    if (prefix == NULL) return;
    for (size_t i = 1; prefix[i] != '\0'; ++i) {
        if (is_separator(prefix[i])) {
            char separator = prefix[i];
            prefix[i] = '\0';
            make_directory(prefix);
            prefix[i] = separator;
        }
    }
    make_directory(prefix);
    free(prefix);
}

static char* join_path(const char* directory, const char* name)
{
    size_t length = strlen(directory);
    int needs_separator = length > 0 && !is_separator(directory[length - 1]);
    size_t size = length + strlen(PATH_SEPARATOR) + strlen(name) + 1;
    char* path = malloc(size);
    if (path != NULL)
        snprintf(path, size, "%s%s%s", directory, needs_separator ? PATH_SEPARATOR : "", name);
    return path;
}

static void heartbeat_loop(void* argument)
{
    const struct heartbeat* heartbeat = argument;
    size_t size = strlen(heartbeat->version) + sizeof "heartbeat  18446744073709551615\n";
    char* line = malloc(size);
    if (line == NULL) return;
    for (unsigned long long count = 1;; ++count) {
        int length = snprintf(line, size, "heartbeat %s %llu\n", heartbeat->version, count);
        append_to_file(heartbeat->log_path, line);
        if (heartbeat->host != NULL && length > 0)
            /* Without the line feed: the launcher ends the line itself. */
            heartbeat->host->log(TOVEL_MIRA_LOG_DEBUG, log_target, sizeof log_target - 1, line,
                                 (size_t)length - 1);
        sleep_one_second();
    }
}

/* Returns 0 once the worker runs, -1 when it could not be started. */
TOVEL_MIRA_SERVICE_EXPORT int32_t TOVEL_MIRA_CDECL start_service(const char* root,
                                                                 const char* version)
{
    struct heartbeat* heartbeat = malloc(sizeof *heartbeat);
    if (heartbeat == NULL) return -1;
    heartbeat->log_path = join_path(root, "heartbeat.log");
    heartbeat->version = copy_text(version);
    /* Looked up here, not in DllMain, and kept: the table never changes. */
    heartbeat->host = tovel_mira_find_host();
    if (heartbeat->log_path != NULL && heartbeat->version != NULL) {
        if (root[0] != '\0') make_directories(root);
        /* From here on the worker owns `heartbeat`, for the rest of the process. */
        if (start_thread(heartbeat) == 0) return 0;
    }
    free(heartbeat->log_path);
    free(heartbeat->version);
    free(heartbeat);
    return -1;
}
TOVEL_MIRA_CHECK_START_SERVICE(start_service);
