#pragma once
// The host API: the table that the launcher's exe exports, undecorated, for
// the service library it hosts, so that the library logs through the
// launcher (include/tovel_mira/service.h has the library's side).

#include <tovel_mira/service.h>

#if defined(_WIN32)
#define TOVEL_MIRA_HOST_EXPORT TOVEL_MIRA_EXTERN_C __declspec(dllexport)
#else
#define TOVEL_MIRA_HOST_EXPORT TOVEL_MIRA_EXTERN_C __attribute__((visibility("default")))
#endif

// Version 1 of the table; the same table for the life of the process. The
// function has the name of the table's struct, which C allows and the
// library's side relies on; in C++ it hides the struct's name, so the code
// here says `struct tovel_mira_host` throughout.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
TOVEL_MIRA_HOST_EXPORT const struct tovel_mira_host* TOVEL_MIRA_CDECL tovel_mira_host(void);
#pragma GCC diagnostic pop
