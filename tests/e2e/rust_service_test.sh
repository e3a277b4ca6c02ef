#!/usr/bin/env bash
# The Rust service of the kit, built as its guide in docs/service-library.md
# says and then run under the 64-bit launcher:
#   1. "build-rust-service" in an author's folder, from a copy of the kit's
#      folder, with a `rustc` and a `cargo` first on PATH that fail when run
#      (as rustup's would come first): the DLL is PE32+ x86-64, exports
#      start_service undecorated, imports KERNEL32.dll and msvcrt.dll only,
#      and keeps to the size profile;
#   2. the table of runs of rust_service_rows.py with that DLL, while
#      "rust-debug-build" runs in the same folder: its stripped DLL is as
#      small and as clean, and "name-dll-frame", run in its debug/ folder,
#      names the address of start_service as start_service in src/lib.rs.
# Usage: rust_service_test.sh <source dir> <work dir> <launcher> <host without the log API> <wine-run>
set -euo pipefail
source_dir="$(cd "$1" && pwd)"
work="$2"
launcher="$3"
without_api="$4"
wine_run="$5"
# Far above the size profile's DLL (some 270 KB), far below cargo's default
# release build (about 1 MB stripped).
size_limit=$((512 * 1024))

fail() { echo "FAIL: $*"; exit 1; }
# shellcheck source=tests/packaging/run_doc_block.sh
source "$source_dir/tests/packaging/run_doc_block.sh"

rm -rf "$work"
mkdir -p "$work/author" "$work/decoys" "$work/sdk/share/tovel_mira"
cp -r "$source_dir/examples/rust_service" "$work/sdk/share/tovel_mira/"
rm -rf "$work/sdk/share/tovel_mira/rust_service/target" "$work/sdk/share/tovel_mira/rust_service/Cargo.lock"
for tool in rustc cargo; do
  printf '#!/bin/sh\necho "%s from PATH was run" >&2\nexit 1\n' "$tool" >"$work/decoys/$tool"
  chmod +x "$work/decoys/$tool"
done

# The DLL: x86-64, start_service alone and undecorated, the two system DLLs.
check_dll() {  # DLL
  local dump size
  dump="$(x86_64-w64-mingw32-objdump -p "$1")"
  grep -q 'file format pei-x86-64$' <<<"$dump" || fail "$1 is not PE32+ x86-64: $(grep 'file format' <<<"$dump")"
  [ "$(grep -E '^\s+\[ *[0-9]+\] [^+]' <<<"$dump" | sed 's/.*\] //')" = start_service ] \
    || fail "$1 does not export start_service alone, undecorated: $(grep -E '^\s+\[ *[0-9]+\] [^+]' <<<"$dump")"
  [ "$(sed -n 's/^\s*DLL Name: //p' <<<"$dump" | sort | tr '\n' ' ')" = "KERNEL32.dll msvcrt.dll " ] \
    || fail "$1 imports $(sed -n 's/^\s*DLL Name: //p' <<<"$dump" | tr '\n' ' '), not KERNEL32.dll and msvcrt.dll alone"
  size="$(stat -c %s "$1")"
  [ "$size" -le "$size_limit" ] || fail "$1 has $size bytes, above $size_limit: the release profile is lost"
  echo "ok: $1: pei-x86-64, exports start_service, imports KERNEL32.dll and msvcrt.dll, $size bytes"
}

started=$SECONDS
run_doc_block "$source_dir/docs/service-library.md" build-rust-service "$work/author" SDK="$work/sdk" PATH="$work/decoys:$PATH" \
  >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "build-rust-service failed"; }
echo "ok: built in $((SECONDS - started)) s"
service="$work/author/my_rust_service"
check_dll "$service/tovel_mira.dll"
grep -qx 'tovel_mira.dll:     file format pei-x86-64' "$work/build.log" \
  || fail "the block's objdump showed no file format: $(cat "$work/build.log")"
# The runs take this build's DLL; the debug build, meanwhile, replaces it.
cp "$service/tovel_mira.dll" "$work/tovel_mira.dll"
run_doc_block "$source_dir/docs/service-library.md" rust-debug-build "$service" PATH="$work/decoys:$PATH" \
  >"$work/debug-build.log" 2>&1 &
debug_build=$!
python3 "$source_dir/tests/e2e/rust_service_rows.py" --source "$source_dir/examples/rust_service" \
  --work "$work/rows" --dll "$work/tovel_mira.dll" --launcher "$launcher" --host-without-api "$without_api" \
  --wine-run "$wine_run" || fail "the runs under Wine"

wait "$debug_build" || { cat "$work/debug-build.log"; fail "rust-debug-build failed"; }
check_dll "$service/tovel_mira.dll"
if x86_64-w64-mingw32-objdump -h "$service/tovel_mira.dll" | grep -q ' \.debug_info '; then
  fail "the debug build's tovel_mira.dll keeps its debug information"
fi
rva="$(x86_64-w64-mingw32-objdump -p "$service/tovel_mira.dll" | sed -n 's/^\s*\[ *0\] +base\[ *1\] \([0-9a-f]*\) Export RVA$/\1/p')"
[ -n "$rva" ] || fail "no export address in the debug build's tovel_mira.dll"
run_doc_block "$source_dir/docs/service-library.md" name-dll-frame "$service/debug" TARGET=x86_64-w64-mingw32 OFFSET="0x$rva" \
  >"$work/named.log" 2>&1 || { cat "$work/named.log"; fail "name-dll-frame failed"; }
[ "$(tail -2 "$work/named.log" | head -1)" = start_service ] && tail -1 "$work/named.log" | grep -q '/src/lib\.rs:[0-9]' \
  || fail "tovel_mira.dll+0x$rva (start_service) was named: $(cat "$work/named.log")"
echo "ok: the debug build's tovel_mira.dll+0x$rva is $(tail -2 "$work/named.log" | tr '\n' ' ')"

