#!/usr/bin/env bash
# Runs a Windows test program under Wine with its Unix standard error going
# to a file of its own, and names that file to the program (as a Windows
# path, in TOVEL_MIRA_TEST_WINE_DEBUG_LOG). Wine writes the debug channels
# of a process, and of every process that it starts, to that Unix standard
# error; the Windows standard error of a started process is a stream apart,
# which the test captures as usual. The file thus holds Wine's debug output
# and nothing that the launcher writes to standard error.
#   with_wine_debug_log.sh EMULATOR PROGRAM [ARGUMENT...]
set -euo pipefail
emulator="$1"
shift

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
# Wine's drive Z: is the Unix root.
export TOVEL_MIRA_TEST_WINE_DEBUG_LOG="Z:${log//\//\\}"

status=0
"$emulator" "$@" 2>>"$log" || status=$?
if [ "$status" -ne 0 ] && [ -s "$log" ]; then
  echo "---- Wine's debug output during the test:"
  cat "$log"
fi
exit "$status"
