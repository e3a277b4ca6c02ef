#!/usr/bin/env bash
# The Wine recipes of docs/service-library.md and docs/usage.md, run as a
# reader runs them:
# each block as the document holds it, in a Wine prefix that does not exist
# yet (so that Wine's first run happens inside the recipe, as it does for a
# new reader), with the build's runtime zip and a service library:
#   1. "run-under-wine", with the sample service: err.txt stays empty, and
#      that does mean that start_service was called (the sample's first
#      heartbeat is there);
#   2. "missing-dependency", in the same prefix and folder, with a library
#      that imports a DLL that exists nowhere: err.txt holds Wine's
#      err:module line naming that DLL, then the launcher's failure line;
#   3. docs/usage.md's "debug-output-under-wine", in the same prefix and
#      folder and with the same library: the launcher's debug line for the
#      failed load, code 126, as the page shows it.
# A fresh prefix takes about a minute to create.
# Usage: check_wine_recipe.sh <windows build dir> <source dir> <sample library>
#          <library with a missing dependency>
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
sample="$3"
unresolved="$4"
work="$(mktemp -d)"
home="$work/home"
prefix="$home/.wine-tovel_mira"
cleanup() {
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }
# shellcheck source=tests/packaging/run_doc_block.sh
source "$source_dir/tests/packaging/run_doc_block.sh"
# A reader's shell: none of the project's Wine settings, a home of its own
# (HOME=, given to each block).
unset WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

zip="$(bash "$source_dir/scripts/pack-zips.sh" "$build" "$work/zips" runtime | grep '\.zip$')"
runtime="$(basename "$zip" .zip)"
mkdir -p "$home" "$work/reader"
cp "$zip" "$work/reader/"
# Under the name the recipe copies: the product's.
mkdir -p "$work/my_service"
cp "$sample" "$work/my_service/tovel_mira.dll"

echo "--- run-under-wine, in a prefix that does not exist yet"
[ ! -e "$prefix" ] || fail "the prefix exists before the recipe"
run_doc_block "$source_dir/docs/service-library.md" run-under-wine "$work/reader" HOME="$home" RUNTIME="$runtime" \
  DLL="$work/my_service/tovel_mira.dll" \
  >"$work/recipe.log" 2>&1 || { cat "$work/recipe.log"; fail "the recipe failed"; }
[ -f "$prefix/system.reg" ] || fail "the recipe made no prefix at $prefix"
deployed="$work/reader/$runtime"
[ ! -s "$deployed/err.txt" ] || fail "err.txt is not empty:
$(cat "$deployed/err.txt")"
heartbeat="$prefix/drive_c/users/Public/my_service/heartbeat.log"
grep -qx "heartbeat 1.0 1" "$heartbeat" 2>/dev/null \
  || fail "err.txt is empty, but the sample service wrote no heartbeat; the recipe printed:
$(cat "$work/recipe.log")"

echo "--- missing-dependency, in the same prefix and folder"
cp "$unresolved" "$deployed/tovel_mira.dll"
run_doc_block "$source_dir/docs/service-library.md" missing-dependency "$deployed" HOME="$home" WINEPREFIX="$prefix" \
  >"$work/missing.log" 2>&1 || { cat "$work/missing.log"; fail "the missing-dependency block failed"; }
wine_line="$(grep -nE '^[0-9a-f]+:err:module:import_dll Library tovel_mira_nonexistent_dependency\.dll \(which is needed by L".*\\\\tovel_mira\.dll"\) not found$' \
  "$deployed/err.txt" | cut -d: -f1 | head -1)"
failure_line="$(grep -nxF 'ERROR [tovel_mira] start_service error: "Tovel mira library not found"' \
  "$deployed/err.txt" | cut -d: -f1 | head -1)"
if [ -z "$wine_line" ] || [ -z "$failure_line" ] || [ "$wine_line" -ge "$failure_line" ]; then
  fail "err.txt lacks Wine's line naming the missing DLL, then the failure line:
$(cat "$deployed/err.txt")"
fi

echo "--- docs/usage.md's debug-output-under-wine, in the same prefix and folder"
run_doc_block "$source_dir/docs/usage.md" debug-output-under-wine "$deployed" HOME="$home" WINEPREFIX="$prefix" \
  >"$work/debug-output.log" 2>&1 || { cat "$work/debug-output.log"; fail "the debug-output-under-wine block failed"; }
grep -qE '^[0-9a-f]+:warn:seh:OutputDebugStringA "tovel_mira\.dll not loaded: Os \{ code: 126, kind: Uncategorized, message: \\"Module not found\.\\" \}\\n"$' \
  "$work/debug-output.log" || fail "the block showed no debug line for the failed load:
$(cat "$work/debug-output.log")"
if grep -v ':warn:seh:OutputDebugStringA ' "$work/debug-output.log" | grep -q .; then
  fail "the block's grep let through more than the debug lines:
$(cat "$work/debug-output.log")"
fi

echo "ok: the Wine recipes of docs/service-library.md and docs/usage.md, from a new prefix, with $runtime.zip"
