#!/usr/bin/env bash
# What a deployer and a service library author get from a Windows build:
#   1. `cpack` makes the zip, holding exactly the exe, the README and the
#      user docs under one top directory;
#   2. the sample service, built from the installed kit alone (header and
#      CMake package, found with find_package), loads in the unzipped
#      launcher under Wine and gets both values;
#   3. the kit turns away a 64-bit Windows build.
# Usage: check_package.sh <windows build dir> <source dir>
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
work="$build/packaging-check"
rm -rf "$work"
mkdir -p "$work"
launcher_pid=
cleanup() { if [ -n "$launcher_pid" ]; then kill -9 "$launcher_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
top="tovel_mira-$version-win32"

echo "--- the zip"
cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack failed"; }
zip="$work/cpack/$top.zip"
[ -f "$zip" ] || fail "no $top.zip; cpack made: $(ls "$work/cpack")"
listing="$(python3 -c '
import sys, zipfile
for name in sorted(zipfile.ZipFile(sys.argv[1]).namelist()):
    if not name.endswith("/"): print(name)' "$zip")"
expected="$(printf '%s\n' "$top/README.md" "$top/docs/logging.md" "$top/docs/service-library.md" \
  "$top/docs/usage.md" "$top/tovel_mira.exe" | sort)"
[ "$listing" = "$expected" ] || fail "zip holds:
$listing
expected:
$expected"
mkdir "$work/deploy"
(cd "$work/deploy" && cmake -E tar xf "$zip")
deployed="$work/deploy/$top"
cmp "$deployed/tovel_mira.exe" "$build/bin/tovel_mira.exe" || fail "the zipped exe is not the built one"

echo "--- the kit"
cmake --install "$build" --component sdk --prefix "$work/kit" >/dev/null
template="$work/kit/share/tovel_mira/sample_service"
[ -f "$work/kit/include/tovel_mira/service.h" ] || fail "header not installed"
[ -f "$template/CMakeLists.txt" ] || fail "sample template not installed"
cmake -S "$template" -B "$work/sample" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/i686-w64-mingw32.cmake" \
  -DCMAKE_PREFIX_PATH="$work/kit" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$work/sample.log" 2>&1 \
  && cmake --build "$work/sample" >>"$work/sample.log" 2>&1 \
  || { cat "$work/sample.log"; fail "the sample did not build against the kit"; }
# The header must have come from the kit, not from a source tree.
grep -q -- "$work/kit/include" "$work/sample/compile_commands.json" || fail "header not taken from the kit"
if grep -q -- "$source_dir/include" "$work/sample/compile_commands.json"; then fail "header taken from the source tree"; fi

echo "--- the sample service in the unzipped launcher"
cp "$work/sample/tovel_mira.dll" "$deployed/"
data="$work/data"
windows_data="Z:$(tr '/' '\\' <<<"$data")"
"$source_dir/scripts/wine-run" "$deployed/tovel_mira.exe" --root "$windows_data" --version "9.8-packaged" \
  </dev/null >"$work/stdout" 2>"$work/stderr" &
launcher_pid=$!
# The service writes its first heartbeat at once; the bound only keeps a
# broken run from hanging.
for _ in $(seq 1 600); do
  grep -qx "heartbeat 9.8-packaged 1" "$data/heartbeat.log" 2>/dev/null && break
  kill -0 "$launcher_pid" 2>/dev/null || break
  sleep 0.1
done
grep -qx "heartbeat 9.8-packaged 1" "$data/heartbeat.log" 2>/dev/null \
  || fail "no heartbeat from the sample service; launcher stderr: $(cat "$work/stderr")"
kill -0 "$launcher_pid" 2>/dev/null || fail "the launcher ended"
[ ! -s "$work/stdout" ] && [ ! -s "$work/stderr" ] \
  || fail "unexpected output: $(cat "$work/stdout" "$work/stderr")"

echo "--- the kit refuses a 64-bit build"
if cmake -S "$template" -B "$work/sample64" -G Ninja -DCMAKE_SYSTEM_NAME=Windows \
     -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc -DCMAKE_PREFIX_PATH="$work/kit" \
     -DCMAKE_FIND_ROOT_PATH="$work/kit" >"$work/sample64.log" 2>&1; then
  fail "a 64-bit build found the kit"
fi
# CMake wraps the reason over several lines.
tr -s ' \n' '  ' <"$work/sample64.log" \
  | grep -q "loads only 32-bit x86 service libraries, but this build has 8-byte pointers: use an i686 toolchain." \
  || { cat "$work/sample64.log"; fail "no reason given for the refusal"; }

echo "ok: zip $top.zip, sample built from the kit runs under Wine, 64-bit refused"
