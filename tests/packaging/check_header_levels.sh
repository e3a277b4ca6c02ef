#!/usr/bin/env bash
# The language levels tovel_mira/service.h states: with each mingw-w64
# compiler, C and C++, and the build machine's own, the header and its
# check compile from C11 and C++11 on; below them the header's #error is the
# first error, and no other header reports one (as <type_traits> would
# below C++11, had the header included it).
# Usage: check_header_levels.sh <include dir> <work dir>
set -euo pipefail
include="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }

cat >"$work/service.c" <<'SOURCE'
#include <tovel_mira/service.h>

TOVEL_MIRA_SERVICE_EXPORT int32_t TOVEL_MIRA_CDECL start_service(const char* root, const char* version)
{
    return root != version;
}
TOVEL_MIRA_CHECK_START_SERVICE(start_service);
SOURCE
cp "$work/service.c" "$work/service.cpp"
# compiler, standard, what it must do: compile, or stop with the header's
# message as its first error and no error from another header.
while read -r compiler standard expected; do
  [ -n "$compiler" ] || continue
  command -v "$compiler" >/dev/null || fail "$compiler is missing (scripts/setup.sh installs it)"
  case "$standard" in
    c++* | gnu++*) source="$work/service.cpp" language="C++11" ;;
    *) source="$work/service.c" language="C11" ;;
  esac
  log="$work/level-$compiler-$standard.log"
  if "$compiler" "-std=$standard" -pedantic-errors -Wall -Wextra -Werror -I"$include" \
       -c "$source" -o "$work/level.o" >"$log" 2>&1; then
    [ "$expected" = compiles ] || fail "$compiler -std=$standard compiled the header, which needs $language"
  else
    [ "$expected" = refused ] || { cat "$log"; fail "$compiler -std=$standard did not compile the header"; }
    first="$(grep -m1 ': error: ' "$log" || true)"
    grep -qF "service.h needs $language or later: compile with -std=" <<<"$first" \
      || { cat "$log"; fail "$compiler -std=$standard: the first error is not the header's"; }
    stray="$(grep ': error: ' "$log" | grep -v "^$source:" | grep -v "include/tovel_mira/service.h:.*#error" || true)"
    if [ -n "$stray" ]; then
      cat "$log"
      fail "$compiler -std=$standard: errors besides the header's own #error"
    fi
  fi
  echo "$compiler -std=$standard: $expected"
done <<'LEVELS'
i686-w64-mingw32-gcc     c89     refused
i686-w64-mingw32-gcc     c99     refused
i686-w64-mingw32-gcc     gnu99   refused
i686-w64-mingw32-gcc     c11     compiles
i686-w64-mingw32-gcc     c17     compiles
i686-w64-mingw32-g++     c++98   refused
i686-w64-mingw32-g++     c++03   refused
i686-w64-mingw32-g++     c++11   compiles
i686-w64-mingw32-g++     c++20   compiles
x86_64-w64-mingw32-gcc   c89     refused
x86_64-w64-mingw32-gcc   c99     refused
x86_64-w64-mingw32-gcc   gnu99   refused
x86_64-w64-mingw32-gcc   c11     compiles
x86_64-w64-mingw32-gcc   c17     compiles
x86_64-w64-mingw32-g++   c++98   refused
x86_64-w64-mingw32-g++   c++03   refused
x86_64-w64-mingw32-g++   c++11   compiles
x86_64-w64-mingw32-g++   c++20   compiles
gcc                      c99     refused
gcc                      c11     compiles
g++                      c++03   refused
g++                      c++11   compiles
LEVELS
