#!/usr/bin/env bash
# Sets up the machine, builds both targets and runs every test: the native
# unit and end-to-end tests, then the same under Wine for the Windows build.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/setup.sh || exit 1

jobs="$(nproc)"
failed_suites=()
run_suite() {
  local name="$1"; shift
  echo "=== $name"
  if ! "$@"; then failed_suites+=("$name"); fi
}

run_suite "native build" bash -c 'cmake --preset native >/dev/null && cmake --build --preset native -j'"$jobs"
run_suite "native tests" ctest --preset native -j"$jobs"

run_suite "windows build" bash -c 'cmake --preset windows >/dev/null && cmake --build --preset windows -j'"$jobs"
bash scripts/wine-prefix.sh start
trap 'bash scripts/wine-prefix.sh stop' EXIT
run_suite "windows tests" ctest --preset windows -j"$jobs"

echo
if [ "${#failed_suites[@]}" -eq 0 ]; then
  echo "all test suites passed"
  exit 0
fi
echo "FAILED: ${failed_suites[*]}"
exit 1
