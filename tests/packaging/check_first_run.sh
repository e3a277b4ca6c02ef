#!/usr/bin/env bash
# The runtime zip's first run, without a compiler: its prebuilt sample
# service is a stripped DLL of the exe's architecture that needs nothing but
# the system's DLLs, and the commands of its README's `sh first-run` block,
# run as they stand in a copy of the unzipped folder under Wine, start the
# launcher with it and show its heartbeats.
# Usage: check_first_run.sh <work dir> <source dir> <unzipped runtime zip>
#          <objdump> <image format: pei-i386 | pei-x86-64 | coff-arm64>
#          <the build's Wine runner: scripts/wine-run | scripts/wine-arm64-run>
set -euo pipefail
work="$1"
source_dir="$2"
deployed="$3"
objdump="$4"
format="$5"
wine_runner="$6"
fail() { echo "FAIL: $*"; exit 1; }
# shellcheck source=tests/packaging/foreign_imports.sh
source "$source_dir/tests/packaging/foreign_imports.sh"
# shellcheck source=tests/packaging/run_doc_block.sh
source "$source_dir/tests/packaging/run_doc_block.sh"

echo "--- the prebuilt sample service"
sample="$deployed/sample/tovel_mira.dll"
headers="$("$objdump" -p "$sample")"
sample_format="$(sed -n 's/.*file format //p' <<<"$headers")"
[ "$sample_format" = "$format" ] || fail "the prebuilt sample is a $sample_format DLL, not $format"
# Linked statically: a DLL of the compiler's runtime would have to be found
# beside the exe.
imports="$(awk '$1 == "DLL" && $2 == "Name:" { print $3 }' <<<"$headers")"
[ -n "$imports" ] || fail "the prebuilt sample imports no DLL at all"
foreign="$(foreign_imports "$headers")"
[ -z "$foreign" ] || fail "the prebuilt sample needs $foreign, which is no system DLL"
symbols="$("$objdump" -t "$sample" | grep -c '^\[' || true)"
[ "$symbols" -eq 0 ] || fail "the prebuilt sample is not stripped: $symbols symbols"
if "$objdump" -h "$sample" | grep -q ' \.debug_'; then fail "the prebuilt sample carries debug sections"; fi

echo "--- the README's first run, under Wine"
# A fresh copy of the folder, as unzipped: the README's first command puts
# the sample beside the exe. Their `wine` is the build's own Wine runner,
# with the project's own prefix (for ARM64, arm64 Wine, here through
# qemu-user), and with this PATH, where `wine` is Wine's.
first_run="$work/first-run"
rm -rf "$first_run"
cp -r "$deployed" "$first_run"
[ ! -e "$first_run/tovel_mira.dll" ] || fail "the runtime zip has a service library beside the exe"
mkdir -p "$work/bin"
printf '#!/bin/sh\nPATH="%s" exec "%s" "$@"\n' "$PATH" "$wine_runner" >"$work/bin/wine"
chmod +x "$work/bin/wine"
# In a process group of its own (job control gives each background job
# one): the commands start the launcher in the background and follow the
# file with `tail -F`, and neither ends by itself.
set -m
run_doc_block "$deployed/README.md" first-run "$first_run" PATH="$work/bin:$PATH" \
  </dev/null >"$work/first-run.out" 2>"$work/first-run.err" &
commands_pid=$!
set +m
trap 'kill -9 -- "-$commands_pid" 2>/dev/null || true' EXIT
# The bound only keeps a broken run from hanging: the second heartbeat comes
# a second after the first.
for _ in $(seq 1 600); do
  grep -qx "heartbeat first-run 2" "$work/first-run.out" && break
  kill -0 "$commands_pid" 2>/dev/null || break
  sleep 0.1
done
kill -9 -- "-$commands_pid" 2>/dev/null || true
wait "$commands_pid" 2>/dev/null || true
printf 'heartbeat first-run 1\nheartbeat first-run 2\n' | cmp -s - <(head -2 "$work/first-run.out") \
  || fail "the first run showed, on standard output:
$(cat "$work/first-run.out")
and on standard error:
$(cat "$work/first-run.err")"
# The heartbeats came from the sample beside the exe, in the data root
# that the commands named.
cmp -s "$sample" "$first_run/tovel_mira.dll" || fail "the commands did not copy the sample beside the exe"
grep -qx "heartbeat first-run 1" "$first_run/data/heartbeat.log" || fail "no heartbeat.log in the data root"
