#!/usr/bin/env bash
# foreign_imports on import tables as objdump -p prints them (each
# "DLL Name:" line indented by a tab): every DLL outside the set every
# Windows machine has is named, in the table's order, and no other.
# Usage: foreign_imports_test.sh
set -euo pipefail
# shellcheck source=tests/packaging/foreign_imports.sh
source "$(dirname "${BASH_SOURCE[0]}")/foreign_imports.sh"

failures=0
# name | the import table (printf %b escapes) | the DLLs it must name, comma-separated
while IFS='|' read -r name table expected; do
  [ -n "$name" ] || continue
  dump="$(printf '%b' "$table")"
  named="$(foreign_imports "$dump" | paste -sd, -)"
  if [ "$named" = "$expected" ]; then
    echo "ok: $name"
  else
    echo "FAIL: $name: named '$named', expected '$expected'"
    failures=$((failures + 1))
  fi
done <<'CASES'
a C++ DLL's runtime, indented|\tDLL Name: KERNEL32.dll\n\tvma:  Hint/Ord Member-Name\n\tDLL Name: libstdc++-6.dll\n\tDLL Name: libgcc_s_dw2-1.dll\n\tDLL Name: msvcrt.dll|libstdc++-6.dll,libgcc_s_dw2-1.dll
indented by spaces|    DLL Name: libwinpthread-1.dll|libwinpthread-1.dll
not indented|DLL Name: libstdc++-6.dll|libstdc++-6.dll
system DLLs only, in any case|\tDLL Name: KERNEL32.dll\n\tDLL Name: msvcrt.dll\n\tDLL Name: USER32.DLL\n\tDLL Name: advapi32.dll\n\tDLL Name: WS2_32.dll\n\tDLL Name: ucrtbase.dll|
the C runtime's API sets|\tDLL Name: api-ms-win-crt-runtime-l1-1-0.dll\n\tDLL Name: api-ms-win-crt-heap-l1-1-0.dll|
a name that only starts like a system DLL's|\tDLL Name: kernel32x.dll\n\tDLL Name: msvcrt.dll.bak|kernel32x.dll,msvcrt.dll.bak
no import table|\tThe Export Tables (interpreted .edata section contents)|
CASES
[ "$failures" = 0 ] || { echo "$failures of the cases failed"; exit 1; }
