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
