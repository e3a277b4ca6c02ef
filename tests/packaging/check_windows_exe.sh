#!/usr/bin/env bash
# The shipped exe must be a 32-bit x86 PE for the GUI subsystem that imports
# nothing but DLLs every Windows machine has.
set -euo pipefail
exe="$1"
objdump="${OBJDUMP:-i686-w64-mingw32-objdump}"
headers="$("$objdump" -p "$exe")"

fail() { echo "FAIL: $*"; exit 1; }

grep -q "file format pei-i386" <<<"$headers" || fail "not a PE32 i386 image"
grep -Eq "^Subsystem[[:space:]]+0+2[[:space:]]+\(Windows GUI\)" <<<"$headers" || fail "not the Windows GUI subsystem"

imports="$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u)"
[ -n "$imports" ] || fail "no import table found"
allowed='^(kernel32|user32|advapi32|ntdll|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+|shell32|ws2_32)\.dll$'
while read -r dll; do
  grep -Eq "$allowed" <<<"$dll" || fail "imports non-system DLL $dll"
done <<<"$imports"
echo "ok: PE32 i386, Windows GUI, imports: $(tr '\n' ' ' <<<"$imports")"
