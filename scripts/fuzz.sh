#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each one for a bounded time, starting
# from the committed seeds in fuzz/corpus/<target>/. Exits non-zero when any
# target finds something (a crash, a broken property, a leak, a timeout);
# the input that did it is kept in <build>/fuzz-findings/<target>/.
#
#   scripts/fuzz.sh                 20 s per target (part of the test command)
#   scripts/fuzz.sh --long          each target until 10 million executions or 30 minutes
#   DURATION=600 scripts/fuzz.sh    600 s per target
#   scripts/fuzz.sh palette utf     only the targets named
#
# The targets are those that fuzz/CMakeLists.txt declares; configuring the
# build lists them in <build>/fuzz-targets.txt.
#
# The build is the fuzz preset's (CMakePresets.json); BUILD_DIR (default
# build/fuzz, the preset's) and JOBS (default: all cores) set where and how
# the targets are built. New inputs that the fuzzer finds collect in
# <build>/fuzz-corpus/<target>/ and are reused by the next run.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/fuzz}"

duration="${DURATION:-20}"
runs=-1
targets=()
for arg in "$@"; do
  case "$arg" in
    --long) duration="${DURATION:-1800}"; runs=10000000 ;;
    -h|--help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $arg" >&2; exit 2 ;;
    *) targets+=("$arg") ;;
  esac
done

echo "=== building fuzz targets in $build"
(cd "$root" && cmake --preset fuzz -B "$build" >/dev/null) || exit 1
mapfile -t all_targets <"$build/fuzz-targets.txt" || exit 1
for target in "${targets[@]}"; do
  if [[ ! " ${all_targets[*]} " =~ " $target " ]]; then
    echo "fuzz.sh: no target $target (targets: ${all_targets[*]})" >&2; exit 2
  fi
done
[ "${#targets[@]}" -gt 0 ] || targets=("${all_targets[@]}")
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}" || exit 1

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

failed=()
for target in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$target"
  findings="$build/fuzz-findings/$target"
  log="$build/fuzz-logs/$target.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  dict=()
  [ -f "$root/fuzz/dict/$target.dict" ] && dict=(-dict="$root/fuzz/dict/$target.dict")

  echo "=== fuzz_$target: ${duration} s$([ "$runs" -gt 0 ] && echo " or $runs executions")"
  # The first corpus directory receives new inputs; the seeds stay as committed.
  "$build/bin/fuzz_$target" -max_total_time="$duration" -runs="$runs" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}" \
    "$corpus" "$root/fuzz/corpus/$target" >"$log" 2>&1
  status=$?

  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")"
  if [ "$status" -eq 0 ]; then
    echo "    ok: ${executions:-?} executions, ${rate:-?}/s"
  else
    failed+=("$target")
    echo "    FINDING (exit status $status); log: $log; inputs: $findings/"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*property broken|.*runtime error)' "$log" | head -5 | sed 's/^/    /'
  fi
done

echo
if [ "${#failed[@]}" -eq 0 ]; then
  echo "fuzzing: no findings"
  exit 0
fi
echo "fuzzing: findings in ${failed[*]}"
exit 1
