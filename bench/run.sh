#!/usr/bin/env bash
# Measures tovel_mira against the least possible launcher (baseline_launcher)
# and prints the figures that docs/performance.md quotes:
#   1. native: whole-process runs in interleaved pairs, wall time and peak
#      memory (VmHWM) up to the start_service call, medians of the paired
#      ratios, with address randomisation off;
#   2. native: where the difference goes: instructions by object and
#      function (callgrind), resident memory by mapping, the image's sections;
#   3. native: micro-benchmarks of the record path, with allocations, and
#      lines per second through the host API's log against raw writes and
#      spdlog, into a pipe and a file, from 1 and 8 threads;
#   4. Windows under Wine: the same pairs, started from one Wine process,
#      and the host API's lines per second, with the debugger-output copy's
#      cost per line;
#   5. the Windows exe: size, sections, subsystem and import table;
# 4 and 5 for the 32-bit build (windows), then for the x86-64 one
# (windows64), then for the ARM64 one (windows-arm64, under arm64 Wine
# through qemu-user: emulated, so its figures are the emulation's), each
# against a baseline launcher of its own architecture.
#
# Usage: bash bench/run.sh [--rounds N] [--no-setup] [--native-only]
#                          [--native-build DIR] [--windows-build DIR] [--windows64-build DIR]
#                          [--windows-arm64-build DIR]
# Without build directories it builds the `native`, `windows`, `windows64` and
# `windows-arm64` presets (build/native, build/windows, build/windows64,
# build/windows-arm64); given
# ones must be configured already, and relative ones are taken from the
# repository root.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

rounds_native=101
rounds_wine=61
setup=1
native_only=0
native_build=
windows_build=
windows64_build=
windows_arm64_build=
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds_native="$2"; rounds_wine="$2"; shift 2 ;;
    --no-setup) setup=0; shift ;;
    --native-only) native_only=1; shift ;;
    --native-build) native_build="$2"; shift 2 ;;
    --windows-build) windows_build="$2"; shift 2 ;;
    --windows64-build) windows64_build="$2"; shift 2 ;;
    --windows-arm64-build) windows_arm64_build="$2"; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

[ "$setup" = 1 ] && bash scripts/setup.sh

# build PRESET DIR TARGET...; an empty DIR stands for the preset's own.
build() {
  local preset="$1" dir="$2"; shift 2
  if [ -z "$dir" ]; then
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target "$@" >/dev/null
  else
    cmake --build "$dir" --target "$@" >/dev/null
  fi
}

# Other work on the machine widens the spread of single runs; the paired
# ratios are meant to cancel it, but say how busy the machine was.
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"

# The same options a calling program passes, so that the parse is measured.
launcher_options=(--root 'C:\ProgramData\caller' --version 4.2.1)

build native "$native_build" bench_stage bench_timer bench_micro bench_host_log_lines
native_build="$(cd "${native_build:-build/native}" && pwd)"
echo "=== native: baseline_launcher (first) against tovel_mira (second), up to start_service"
# Address randomisation off: where the images land changes which pages
# they share with their neighbours, and so the peak by a page or two.
(cd "$native_build/bench/stage" &&
  setarch "$(uname -m)" -R \
    "$native_build/bin/bench_timer" "$rounds_native" -- ./baseline_launcher -- ./tovel_mira "${launcher_options[@]}") |
  sed -n '/^first:/,$p'

# One run of each, the same way, for the breakdown; both measures are
# counts, not times, so the machine's load does not move them.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
for launcher in baseline_launcher tovel_mira; do
  args=()
  [ "$launcher" = tovel_mira ] && args=("${launcher_options[@]}")
  (cd "$native_build/bench/stage" &&
    BENCH_SMAPS_FILE="$scratch/$launcher.smaps" setarch "$(uname -m)" -R "./$launcher" "${args[@]}" \
      </dev/null >/dev/null 2>&1 3>/dev/null &&
    valgrind --tool=callgrind --callgrind-out-file="$scratch/$launcher.callgrind" "./$launcher" "${args[@]}" \
      </dev/null >/dev/null 2>&1 3>/dev/null)
done
echo
echo "=== native: instructions up to start_service (callgrind), baseline_launcher (first) against tovel_mira (second)"
python3 bench/instructions_by_object.py "$scratch/baseline_launcher.callgrind" "$scratch/tovel_mira.callgrind"
echo
echo "=== native: resident memory at start_service by mapping (KiB), baseline_launcher (first) against tovel_mira (second)"
python3 bench/memory_by_mapping.py "$scratch/baseline_launcher.smaps" "$scratch/tovel_mira.smaps"
echo
echo "=== native: $native_build/bench/stage/tovel_mira"
size "$native_build/bench/stage/tovel_mira" | sed -n 2p | awk '{print "text " $1 ", data " $2 ", bss " $3 " bytes"}'
echo
echo "=== native: micro-benchmarks (allocs/iter: heap allocations per call, per record for log_record)"
"$native_build/bin/bench_micro" --benchmark_min_time=0.5 2>/dev/null
# host_lines PROGRAM...: the host API's lines per second, each destination
# and thread count, the program (natively, or the Windows one under Wine)
# given with its lines per thread and rounds appended.
host_lines() {
  local destination threads
  for destination in pipe file; do
    for threads in 1 8; do
      "$@" "$destination" "$threads" "$host_lines_per_thread" "$host_rounds" | tr -d '\r'
    done
  done
}
host_lines_per_thread=20000
host_rounds=15
echo
echo "=== native: lines through the host API's log against raw writes and spdlog (medians)"
host_lines "$native_build/bin/bench_host_log_lines"
[ "$native_only" = 1 ] && exit 0

prefix="$root/build/wineprefix"
if [ ! -f "$prefix/system.reg" ]; then
  # A prefix this script creates is its own: stop its server when done.
  bash scripts/wine-prefix.sh start
  trap 'rm -rf "$scratch"; bash scripts/wine-prefix.sh stop' EXIT
fi

# measure_windows PRESET DIR TOOL_PREFIX: the Wine pairs and the exe of one
# Windows build; an empty DIR stands for the preset's own.
measure_windows() {
  local preset="$1" build_dir="$2" tools="$3"
  build "$preset" "$build_dir" bench_stage bench_timer bench_host_log_lines
  build_dir="$(cd "${build_dir:-build/$preset}" && pwd)"
  echo
  echo "=== Wine ($preset): baseline_launcher.exe (first) against tovel_mira.exe (second), one Wine session"
  (cd "$build_dir/bench/stage" &&
    "$root/scripts/wine-run" "$build_dir/bin/bench_timer.exe" "$rounds_wine" \
      -- baseline_launcher.exe -- tovel_mira.exe "${launcher_options[@]}") | tr -d '\r' | sed -n '/^first:/,$p'

  echo
  echo "=== Wine ($preset): lines through the host API's log against raw writes (medians)"
  host_lines_per_thread=5000 host_rounds=9 host_lines "$root/scripts/wine-run" "$build_dir/bin/bench_host_log_lines.exe"

  local exe="$build_dir/bin/tovel_mira.exe" size
  echo
  echo "=== $exe"
  size="$(stat -c %s "$exe")"
  echo "size: $size bytes ($((size / 1024)) KiB)"
  echo "sections (bytes):"
  "$tools-size" -A "$exe" | awk '$1 ~ /^\./ {printf "  %-10s %d\n", $1, $2}'
  "$tools-objdump" -p "$exe" | sed -n 's/^Subsystem[[:space:]]*[0-9a-f]*[[:space:]]*/subsystem: /p'
  echo "imports:"
  "$tools-objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: /  /p'
}
measure_windows windows "$windows_build" i686-w64-mingw32
measure_windows windows64 "$windows64_build" x86_64-w64-mingw32
bash scripts/arm64-wine.sh start
measure_windows windows-arm64 "$windows_arm64_build" \
  "$(bash scripts/aarch64-toolchain.sh --path)/bin/aarch64-w64-mingw32"
