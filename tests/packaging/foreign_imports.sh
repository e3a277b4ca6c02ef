# shellcheck shell=bash
# The DLLs every Windows machine has, which a DLL that ships or that the
# documents build may import; any other (a compiler's runtime DLL above all)
# would have to lie beside the exe, and the launcher's load would fail.
# Sourced by the packaging checks.
#
# foreign_imports <objdump -p output>: prints each imported DLL outside that
# set, one per line; nothing when there is none.
foreign_imports() {
  sed -n 's/^\s*DLL Name: //p' <<<"$1" \
    | grep -viE '^(kernel32|msvcrt|ucrtbase|user32|advapi32|ws2_32|api-ms-win-[a-z0-9-]+)\.dll$' || true
}
