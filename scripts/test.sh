#!/usr/bin/env bash
# Sets up the machine, builds every target and runs every test: the set-up's
# own test, the lint (include tiers and clang-tidy) and the format check, the
# native unit and end-to-end tests (plain, then under sanitizers), the fuzz
# targets for a short while, then the unit and end-to-end tests of the three
# Windows builds (32-bit x86, x86-64 and ARM64) under Wine.
#
# Usage: bash scripts/test.sh [--no-setup]
#   --no-setup   skip scripts/setup.sh (once everything is installed it runs
#                no apt anyway)
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root" || exit 1

setup=1
for arg in "$@"; do
  case "$arg" in
    --no-setup) setup=0 ;;
    *) echo "test.sh: unknown argument $arg (usage: bash scripts/test.sh [--no-setup])" >&2; exit 2 ;;
  esac
done
if [ "$setup" = 1 ]; then bash scripts/setup.sh || exit 1; fi

jobs="$(nproc)"
passed_suites=()
failed_suites=()
run_suite() {
  local name="$1"; shift
  echo "=== $name"
  if "$@"; then passed_suites+=("$name"); else failed_suites+=("$name"); fi
}

run_suite "set-up test" bash tests/setup/backports_source_test.sh
run_suite "native build" bash -c 'cmake --preset native >/dev/null && cmake --build --preset native -j'"$jobs"
run_suite "lint (include tiers, clang-tidy)" bash scripts/lint.sh
run_suite "format" bash scripts/format.sh
run_suite "native tests" ctest --preset native -j"$jobs"

# The same native tests under AddressSanitizer and UndefinedBehaviorSanitizer
# (leaks included).
run_suite "sanitizer build" bash -c 'cmake --preset sanitize >/dev/null && cmake --build --preset sanitize -j'"$jobs"
run_suite "sanitizer tests" env ASAN_OPTIONS=detect_leaks=1 ctest --preset sanitize -j"$jobs"

# Where threads meet, under ThreadSanitizer: the logging's concurrency, sink
# and start tests, and the native end-to-end tests (the launcher with the
# service library's threads). The preset's test environment stops a program
# at the first race it finds.
run_suite "thread sanitizer build" bash -c 'cmake --preset tsan >/dev/null && cmake --build --preset tsan -j'"$jobs"
run_suite "thread sanitizer tests" ctest --preset tsan -j"$jobs"

# Every fuzz target for a short bounded time.
run_suite "fuzzing" bash scripts/fuzz.sh

# The Windows builds: windows (32-bit x86) and windows64 (x86-64), both
# tested in the one Wine prefix, which runs either kind of exe; and
# windows-arm64, tested under arm64 Wine through qemu-user.
windows_presets=(windows windows64 windows-arm64)
for preset in "${windows_presets[@]}"; do
  run_suite "$preset build" bash -c "cmake --preset $preset >/dev/null && cmake --build --preset $preset -j$jobs"
done
bash scripts/wine-prefix.sh start
bash scripts/arm64-wine.sh start
trap 'bash scripts/wine-prefix.sh stop; bash scripts/arm64-wine.sh stop' EXIT
for preset in "${windows_presets[@]}"; do
  run_suite "$preset tests" ctest --preset "$preset" -j"$jobs"
done

echo
[ "${#failed_suites[@]}" -eq 0 ] || echo "failed: ${failed_suites[*]}"
echo "suites: ${#passed_suites[@]} passed, ${#failed_suites[@]} failed"
[ "${#failed_suites[@]}" -eq 0 ]
