#!/usr/bin/env bash
# Every log line reaches standard error in exactly one write system call:
# bench_log_lines logs a number of records through the real sink under
# strace, and the trace must hold exactly that many writes, each on
# standard error and each written whole, and nothing else written.
#   check_write_calls.sh PATH/TO/bench_log_lines
set -euo pipefail
program="$1"
records=30

if ! command -v strace >/dev/null; then
  echo "FAIL: strace is required for this check (Debian package strace, installed by scripts/setup.sh)"
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
strace -f -qq -s 8000 -e signal=none -e trace=write,writev,pwrite64,pwritev,pwritev2 -o "$work/trace" \
  "$program" "$records" 2>"$work/stderr"

# PID write(2, "TEXT", LENGTH) = WRITTEN, with TEXT escaped in C style.
mapfile -t calls <"$work/trace"
[ "${#calls[@]}" -eq "$records" ] || {
  echo "FAIL: $records records, ${#calls[@]} write calls:"; printf "%s\n" "${calls[@]}" | head -n 10 | cut -c1-160; exit 1; }
total=0
for call in "${calls[@]}"; do
  [[ "$call" =~ ^[0-9]+\ +write\(2,\ \"(.*)\",\ ([0-9]+)\)\ +=\ ([0-9]+)$ ]] || {
    echo "FAIL: not a write to standard error: $call"; exit 1; }
  [ "${BASH_REMATCH[2]}" = "${BASH_REMATCH[3]}" ] || { echo "FAIL: partial write: $call"; exit 1; }
  [[ "${BASH_REMATCH[1]}" == *'\n' ]] || { echo "FAIL: a write that does not end a line: $call"; exit 1; }
  total=$((total + BASH_REMATCH[3]))
done
size="$(stat -c %s "$work/stderr")"
[ "$total" -eq "$size" ] || { echo "FAIL: writes carried $total bytes, standard error holds $size"; exit 1; }
echo "ok: $records records, $records writes, $total bytes"
