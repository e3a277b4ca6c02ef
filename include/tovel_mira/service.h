#ifndef TOVEL_MIRA_SERVICE_H
#define TOVEL_MIRA_SERVICE_H
/*
 * The contract between the tovel_mira launcher and the service library it
 * hosts (tovel_mira.dll on Windows, libtovel_mira.so elsewhere).
 *
 * The launcher loads the library once, looks up the undecorated export
 * `start_service` and calls it once, on its main thread, with two
 * NUL-terminated UTF-8 strings:
 *   root     the data root directory the calling program chose;
 *   version  the calling program's own version.
 * Both pointers are valid only during the call: copy what you keep. The
 * result is ignored by the launcher. After the call the launcher only sleeps,
 * so lasting work belongs on threads the library starts itself. The library
 * stays loaded until the process ends.
 *
 * A library defines its entry point like this, in C or C++:
 *
 *     #include <tovel_mira/service.h>
 *
 *     TOVEL_MIRA_SERVICE_EXPORT int32_t TOVEL_MIRA_CDECL
 *     start_service(const char* root, const char* version)
 *     {
 *         ...
 *     }
 *     TOVEL_MIRA_CHECK_START_SERVICE(start_service);
 *
 * The check does not compile unless the function has exactly the type
 * start_service_fn points to, calling convention included.
 *
 * The launcher in turn offers the library its logging (version 1 of the
 * host API): tovel_mira_find_host() below returns the launcher's table, or
 * NULL under a host that offers none. Look it up in start_service or later,
 * never in DllMain (the loader lock is held there), and keep the pointer: the
 * table lives as long as the process.
 *
 *     const struct tovel_mira_host* host = tovel_mira_find_host();
 *     if (host != NULL)
 *         host->log(TOVEL_MIRA_LOG_INFO, "my_service", 10, "started", 7);
 *
 * Levels are 1 error to 5 trace. Target and message are UTF-8 as pointer
 * and length, no terminator needed; the line shows the target between
 * brackets, and the launcher's filter (TOVEL_MIRA_LOG) selects records by
 * it. Every thread may log at any time; each record is one whole line.
 *
 * Language levels: C11 or C++11 at least, for the check's _Static_assert
 * and _Generic (C) or static_assert and <type_traits> (C++). Below them the
 * header stops with an #error that says so, before the compiler or its
 * library fails somewhere less telling.
 */

/* MSVC keeps __cplusplus at 199711L unless /Zc:__cplusplus is given; its
 * _MSVC_LANG holds the real level, which is C++14 at the lowest. In C it
 * sets __STDC_VERSION__ only with /std:c11 or later, and only then knows
 * _Generic. */
#if defined(__cplusplus) && !defined(_MSVC_LANG) && __cplusplus < 201103L
#error "tovel_mira/service.h needs C++11 or later: compile with -std=c++11 or later"
#elif !defined(__cplusplus) && (!defined(__STDC_VERSION__) || __STDC_VERSION__ < 201112L)
#error "tovel_mira/service.h needs C11 or later: compile with -std=c11 (MSVC: /std:c11) or later"
#else

#include <stddef.h>
#include <stdint.h>

/* cdecl: arguments pushed right to left, the caller cleans the stack. Only
 * 32-bit x86 Windows has a choice of conventions to pin down. */
#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#define TOVEL_MIRA_CDECL __cdecl
#else
#define TOVEL_MIRA_CDECL
#endif

/* Visible, with C linkage so that the exported name is not decorated. */
#ifdef __cplusplus
#define TOVEL_MIRA_EXTERN_C extern "C"
#else
#define TOVEL_MIRA_EXTERN_C
#endif

#if defined(_WIN32)
#define TOVEL_MIRA_SERVICE_EXPORT TOVEL_MIRA_EXTERN_C __declspec(dllexport)
#elif defined(__GNUC__)
#define TOVEL_MIRA_SERVICE_EXPORT TOVEL_MIRA_EXTERN_C __attribute__((visibility("default")))
#else
#define TOVEL_MIRA_SERVICE_EXPORT TOVEL_MIRA_EXTERN_C
#endif

/* What the launcher calls. */
typedef int32_t(TOVEL_MIRA_CDECL* start_service_fn)(const char* root, const char* version);

/* ---- The host API: what the launcher's exe exports to its library ------ */

/* The record levels, as the host API's functions take them. */
#define TOVEL_MIRA_LOG_ERROR 1
#define TOVEL_MIRA_LOG_WARN 2
#define TOVEL_MIRA_LOG_INFO 3
#define TOVEL_MIRA_LOG_DEBUG 4
#define TOVEL_MIRA_LOG_TRACE 5

/* The launcher's table. Later versions only append fields and raise
 * `version`: read a field only when `size` covers it. */
struct tovel_mira_host {
    uint32_t size;    /* sizeof the table as this launcher knows it */
    uint32_t version; /* 1 */
    /* 1 when a record of that level and target would pass the launcher's
     * maximum level and module rules, else 0. The message pattern needs the
     * message, so only `log` applies it. */
    int32_t(TOVEL_MIRA_CDECL* log_enabled)(int32_t level, const char* target, size_t target_len);
    /* Logs one record as one line, if the filter lets it through. A level
     * outside 1-5, or a NULL text with a non-zero length, drops the record;
     * a NULL or empty target shows as "<unnamed>"; ill-formed UTF-8 shows as
     * U+FFFD. */
    void(TOVEL_MIRA_CDECL* log)(int32_t level, const char* target, size_t target_len,
                                const char* message, size_t message_len);
};

/* The export's name and type. */
#define TOVEL_MIRA_HOST_EXPORT_NAME "tovel_mira_host"
typedef const struct tovel_mira_host*(TOVEL_MIRA_CDECL* tovel_mira_host_fn)(void);

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

/* The table of the process's exe, or NULL when the exe exports none (an
 * older launcher, another host) or its table is smaller than this header's
 * version of it. */
static inline const struct tovel_mira_host* tovel_mira_find_host(void) {
    tovel_mira_host_fn find = NULL;
#ifdef _WIN32
    HMODULE exe = GetModuleHandleW(NULL);
    if (exe == NULL) return NULL;
    /* Through the one function pointer type that casts to any other. */
    find = (tovel_mira_host_fn)(void (*)(void))GetProcAddress(exe, TOVEL_MIRA_HOST_EXPORT_NAME);
#else
    /* The exe and what it brought in, not the library itself nor other
     * libraries loaded apart from it. */
    void* exe = dlopen(NULL, RTLD_LAZY);
    if (exe == NULL) return NULL;
    *(void**)&find = dlsym(exe, TOVEL_MIRA_HOST_EXPORT_NAME);
    dlclose(exe);
#endif
    if (find == NULL) return NULL;
    const struct tovel_mira_host* host = find();
    if (host == NULL || host->size < sizeof(struct tovel_mira_host)) return NULL;
    return host;
}

#ifdef __cplusplus
#include <type_traits>
#define TOVEL_MIRA_CHECK_START_SERVICE(function)                                \
    static_assert(std::is_same<decltype(&(function)), start_service_fn>::value, \
                  #function " does not match start_service_fn")
#else
/* clang-format off */
#define TOVEL_MIRA_CHECK_START_SERVICE(function)                          \
    _Static_assert(_Generic(&(function), start_service_fn: 1, default: 0), \
                   #function " does not match start_service_fn")
/* clang-format on */
#endif

#endif /* language level */

#endif
