#!/usr/bin/env bash
# Creates and warms the project's Wine prefix (build/wineprefix) once, and
# keeps a wineserver running so each test's Wine start is cheap. The prefix
# is a 64-bit one (Wine's default where its 64-bit loader is installed),
# which runs the 32-bit and the x86-64 builds alike, so both share it.
# Usage: scripts/wine-prefix.sh start | stop
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="$root/build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

case "${1:-start}" in
  start)
    mkdir -p "$root/build"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      echo "creating Wine prefix in $WINEPREFIX (once)"
      wineboot -i >/dev/null 2>&1 </dev/null
      wineserver -w
    fi
    # A persistent server, ended by "stop", and Wine's own background
    # processes started here with their output going nowhere: started later
    # by a test, they would inherit the test's output pipe and keep it open.
    wineserver -p >/dev/null 2>&1 </dev/null || true
    wineboot >/dev/null 2>&1 </dev/null || true
    ;;
  stop)
    wineserver -k >/dev/null 2>&1 || true
    ;;
esac
