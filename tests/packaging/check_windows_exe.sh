#!/usr/bin/env bash
# The shipped exe must be a PE image of its build's architecture (PE32 i386
# or PE32+ x86-64) for the GUI subsystem that imports nothing but DLLs every
# Windows machine has.
# Usage: check_windows_exe.sh <exe> <objdump> <image format: pei-i386 | pei-x86-64>
set -euo pipefail
exe="$1"
objdump="$2"
format="$3"
headers="$("$objdump" -p "$exe")"

fail() { echo "FAIL: $*"; exit 1; }

grep -q "file format $format\$" <<<"$headers" \
  || fail "not a $format image: $(sed -n 's/.*file format //p' <<<"$headers")"
grep -Eq "^Subsystem[[:space:]]+0+2[[:space:]]+\(Windows GUI\)" <<<"$headers" || fail "not the Windows GUI subsystem"

imports="$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u)"
[ -n "$imports" ] || fail "no import table found"
allowed='^(kernel32|user32|advapi32|ntdll|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+|shell32|ws2_32)\.dll$'
while read -r dll; do
  grep -Eq "$allowed" <<<"$dll" || fail "imports non-system DLL $dll"
done <<<"$imports"
echo "ok: $format, Windows GUI, imports: $(tr '\n' ' ' <<<"$imports")"
