#!/usr/bin/env bash
# The launcher's idle loop, seen from the system: started where no service
# library can be found, it writes its failure line and from then on its main
# thread makes nothing but one-second sleeps, and no other system call.
# (Threads that a sanitizer runtime may add are not the launcher's.)
#   check_idle_loop.sh PATH/TO/tovel_mira   (a copy with no library beside it)
set -euo pipefail
launcher="$1"
watch_seconds=3.5

if ! command -v strace >/dev/null; then
  echo "FAIL: strace is required for this check (Debian package strace, installed by scripts/setup.sh)"
  exit 1
fi

work="$(mktemp -d)"
strace_pid=
cleanup() {
  [ -n "$strace_pid" ] && kill "$strace_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The built-in log filter, so that the failure line is written.
env -u TOVEL_MIRA_LOG -u TOVEL_MIRA_LOG_PALETTE \
  strace -f -qq -s 200 -e signal=none -o "$work/trace" "$launcher" 2>"$work/stderr" </dev/null &
strace_pid=$!
sleep "$watch_seconds"
# The first line of the trace is the launcher's execve, under its pid.
launcher_pid="$(awk 'NR == 1 { print $1 }' "$work/trace")"
[[ "$launcher_pid" =~ ^[0-9]+$ ]] || { echo "FAIL: no trace of the launcher"; exit 1; }
kill -TERM "$launcher_pid"
wait "$strace_pid" || true
strace_pid=

expected='ERROR [tovel_mira] start_service error: "Tovel mira library not found"'
[ "$(cat "$work/stderr")" = "$expected" ] || {
  echo "FAIL: standard error is not the one failure line:"; cat "$work/stderr"; exit 1; }

failure_line="$(grep -n 'write(2, "ERROR \[tovel_mira\] start_service error' "$work/trace" | cut -d: -f1)"
[ -n "$failure_line" ] || { echo "FAIL: no write of the failure line in the trace"; exit 1; }

# After it: only sleeps of exactly one second. The last one is cut short by
# the signal and shows as unfinished.
sleeps=0
while IFS= read -r call; do
  [[ "$call" =~ ^$launcher_pid\  ]] || continue
  if [[ "$call" =~ ^[0-9]+\ +(clock_nanosleep\(CLOCK_[A-Z]+,\ 0,\ |nanosleep\()\{tv_sec=1,\ tv_nsec=0\} ]]; then
    sleeps=$((sleeps + 1))
  else
    echo "FAIL: a system call other than a one-second sleep while idle: $call"
    exit 1
  fi
done < <(tail -n +"$((failure_line + 1))" "$work/trace")

# Watched for 3.5 s: three whole sleeps and one cut short; a slow start
# under a loaded machine may cost one.
[ "$sleeps" -ge 2 ] && [ "$sleeps" -le 5 ] || {
  echo "FAIL: $sleeps sleeps in ${watch_seconds} s, expected about one a second"; exit 1; }
echo "ok: after the failure line, $sleeps one-second sleeps and nothing else"
