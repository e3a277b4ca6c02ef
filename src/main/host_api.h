#pragma once
// The host API: the table that the launcher's exe exports, undecorated, for
// the service library it hosts, so that the library logs through the
// launcher (include/tovel_mira/service.h has the library's side).

#include <tovel_mira/service.h>

// Version 1 of the table; the same table for the life of the process. The
// function has the name of the table's struct, which C allows and the
// library's side relies on; in C++ it hides the struct's name, so the code
// here says `struct tovel_mira_host` throughout. Exported as the header
// exports a library's start_service.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
TOVEL_MIRA_SERVICE_EXPORT const struct tovel_mira_host* TOVEL_MIRA_CDECL tovel_mira_host(void);
#pragma GCC diagnostic pop
