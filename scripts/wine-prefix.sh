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
    # A crashed process ends at once, with the exception code as its
    # status, instead of starting Wine's debugger (winedbg --auto), which
    # takes seconds and prints a register dump and a backtrace of its own.
    # An empty Debugger command is one that cannot start, so the system's
    # handling goes on to end the process. Both registry views: the 32-bit
    # launcher reads the 32-bit one, a 64-bit process the other.
    aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
    for view in 32 64; do
      if ! wine reg query "$aedebug" /v Debugger "/reg:$view" 2>/dev/null | grep -Eq 'Debugger[[:space:]]+REG_SZ[[:space:]]*$'; then
        wine reg add "$aedebug" /v Debugger /t REG_SZ /d '' /f "/reg:$view" >/dev/null 2>&1 </dev/null
      fi
    done
    ;;
  stop)
    wineserver -k >/dev/null 2>&1 || true
    ;;
esac
