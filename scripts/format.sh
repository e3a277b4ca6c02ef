#!/usr/bin/env bash
# Checks that every C++ file of the repository (.cpp, .h) has the layout of
# .clang-format, with clang-format 14. Prints the files that differ and
# exits non-zero; prints nothing when all is clean.
#
#   scripts/format.sh          check (part of the test command)
#   scripts/format.sh --fix    rewrite the files that differ
#
# C sources (.c) are left to hand: clang-format 14 cannot tell C from C++,
# and the C files put a function's opening brace on a line of its own.
# Tables whose layout is their point (test cases, generated tables) stand
# between "// clang-format off" and "// clang-format on".
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root" || exit 1

fix=0
for arg in "$@"; do
  case "$arg" in
    --fix) fix=1 ;;
    *) echo "format.sh: unknown argument $arg (usage: bash scripts/format.sh [--fix])" >&2; exit 2 ;;
  esac
done

format=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null; then format="$candidate"; break; fi
done
if [ -z "$format" ]; then
  echo "format.sh: clang-format not found (Debian package clang-format; scripts/setup.sh installs it)" >&2
  exit 2
fi

mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
differing=()
for file in "${files[@]}"; do
  "$format" --dry-run -Werror "$file" >/dev/null 2>&1 || differing+=("$file")
done
[ "${#differing[@]}" -eq 0 ] && exit 0

if [ "$fix" = 1 ]; then
  "$format" -i "${differing[@]}"
  echo "format.sh: formatted ${#differing[@]} files"
  exit 0
fi
printf '%s\n' "${differing[@]}"
echo "format.sh: ${#differing[@]} of ${#files[@]} files differ from .clang-format (bash scripts/format.sh --fix)" >&2
exit 1
