#!/usr/bin/env bash
# What a deployer and a service library author get from a Windows build of
# either architecture, used as they would use it, with nothing but the zips:
#   1. scripts/pack-zips.sh makes the runtime zip of the build's
#      architecture, its symbols zip and the SDK zip, each holding exactly
#      its files under a top directory of its own name; LICENSE and
#      THIRD-PARTY-NOTICES are in both the runtime and the SDK zip, and the
#      exe carries LICENSE's copyright line;
#   2. every relative link of every shipped Markdown file resolves inside
#      the unzipped tree (and the checker does see a broken one);
#   3. the sample service, built from the unzipped SDK alone with the
#      build's own cross toolchain made to find packages only under its root
#      paths, through tovel_mira_DIR and through CMAKE_FIND_ROOT_PATH, is a
#      DLL of the exe's architecture, named so by the SDK, and loads in the
#      unzipped launcher under Wine and gets both values;
#   4. the symbol file names the exe's functions;
#   5. the SDK turns away a build for another processor (ARM64).
# Usage: check_package.sh <windows build dir> <source dir> <toolchain file>
#          <objdump> <addr2line> <platform word: win32 | win64> <image format: pei-i386 | pei-x86-64>
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
toolchain="$3"
objdump="$4"
addr2line="$5"
platform="$6"
format="$7"
work="$build/packaging-check"
rm -rf "$work"
mkdir -p "$work"
launcher_pid=
cleanup() { if [ -n "$launcher_pid" ]; then kill -9 "$launcher_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
runtime="tovel_mira-$version-$platform"
sdk="tovel_mira-$version-sdk"
symbols="tovel_mira-$version-$platform-symbols"

echo "--- the zips"
bash "$source_dir/scripts/pack-zips.sh" "$build" "$work/zips" >"$work/pack.log" 2>&1 \
  || { cat "$work/pack.log"; fail "packing failed"; }
listing() {
  python3 -c '
import sys, zipfile
for name in sorted(zipfile.ZipFile(sys.argv[1]).namelist()):
    if not name.endswith("/"): print(name)' "$1"
}
expect_listing() {  # the zip's name and top directory, then the files under it
  local top="$1" zip="$work/zips/$1.zip"
  shift
  [ -f "$zip" ] || fail "no $(basename "$zip"); made: $(ls "$work/zips")"
  local expected
  expected="$(printf "$top/%s\n" "$@" | sort)"
  [ "$(listing "$zip")" = "$expected" ] || fail "$(basename "$zip") holds:
$(listing "$zip")
expected:
$expected"
}
docs=(docs/logging.md docs/service-library.md docs/usage.md)
legal=(LICENSE THIRD-PARTY-NOTICES)
expect_listing "$runtime" README.md "${legal[@]}" "${docs[@]}" docs/verifying-a-release.md tovel_mira.exe
expect_listing "$sdk" README.md "${legal[@]}" "${docs[@]}" include/tovel_mira/service.h \
  lib/cmake/tovel_mira/tovel_mira-config.cmake lib/cmake/tovel_mira/tovel_mira-config-version.cmake \
  lib/cmake/tovel_mira/tovel_mira-targets.cmake \
  share/tovel_mira/sample_service/CMakeLists.txt share/tovel_mira/sample_service/sample_service.c \
  share/tovel_mira/calling_program/start_launcher.c
expect_listing "$symbols" tovel_mira.exe.debug

# The runtime and SDK zips unpacked side by side in an empty folder, as a
# new user would; nothing else of the build or the sources is used below,
# except a toolchain file any author would bring.
unpacked="$work/unpacked"
mkdir "$unpacked"
for zip in "$runtime" "$sdk" "$symbols"; do
  (cd "$unpacked" && cmake -E tar xf "$work/zips/$zip.zip")
done
deployed="$unpacked/$runtime"
kit="$unpacked/$sdk"
cmp "$deployed/tovel_mira.exe" "$build/bin/tovel_mira.exe" || fail "the zipped exe is not the built one"
for top in "$deployed" "$kit"; do
  for file in "${legal[@]}"; do
    cmp "$top/$file" "$source_dir/$file" || fail "$(basename "$top")/$file differs from the repository's"
  done
done
cmp -s "$deployed/README.md" "$source_dir/README.md" && fail "the runtime zip ships the repository's README"
copyright="$(grep -m1 '^Copyright' "$deployed/LICENSE")"
grep -q "The tovel_mira authors" <<<"$copyright" || fail "LICENSE names no copyright holder: $copyright"
strings -el "$deployed/tovel_mira.exe" | grep -qxF "$copyright" \
  || fail "the exe's resources lack LICENSE's line: $copyright"

echo "--- the links of the shipped Markdown files"
for top in "$deployed" "$kit"; do
  python3 "$source_dir/tests/packaging/check_markdown_links.py" "$top" || fail "broken links in $(basename "$top")"
done
# The checker itself: one link broken in a copy must be found.
cp -r "$deployed" "$work/broken"
sed -i 's|(docs/usage.md)|(docs/usage-missing.md)|; s|#where-the-dll-must-be-placed|#where-the-dll-is|' \
  "$work/broken/README.md"
if python3 "$source_dir/tests/packaging/check_markdown_links.py" "$work/broken" >"$work/broken.log"; then
  fail "a broken link went unnoticed"
fi
grep -q "usage-missing.md: no such file" "$work/broken.log" && grep -q "no heading with the anchor #where-the-dll-is" "$work/broken.log" \
  || { cat "$work/broken.log"; fail "the checker did not name both broken links"; }

echo "--- the sample service, built from the SDK zip alone"
# Most cross toolchain files look for packages only under their root paths,
# where -DCMAKE_PREFIX_PATH does not reach: the SDK's README and
# docs/service-library.md name the two ways that do, and both are used here.
cat >"$work/toolchain-only.cmake" <<TOOLCHAIN
include("$toolchain")
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TOOLCHAIN
cat >"$work/toolchain-root.cmake" <<TOOLCHAIN
include("$work/toolchain-only.cmake")
list(APPEND CMAKE_FIND_ROOT_PATH "$kit")
TOOLCHAIN
cp -r "$kit/share/tovel_mira/sample_service" "$work/my_service"
configure() {  # build dir, then cmake arguments
  local dir="$1"
  shift
  cmake -S "$work/my_service" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" >"$dir.log" 2>&1
}
configure "$work/with_dir" -DCMAKE_TOOLCHAIN_FILE="$work/toolchain-only.cmake" \
  -Dtovel_mira_DIR="$kit/lib/cmake/tovel_mira" \
  && cmake --build "$work/with_dir" >>"$work/with_dir.log" 2>&1 \
  || { cat "$work/with_dir.log"; fail "the sample did not build with tovel_mira_DIR"; }
configure "$work/with_root" -DCMAKE_TOOLCHAIN_FILE="$work/toolchain-root.cmake" \
  || { cat "$work/with_root.log"; fail "the SDK was not found through CMAKE_FIND_ROOT_PATH"; }
grep -qx "tovel_mira_DIR:PATH=$kit/lib/cmake/tovel_mira" "$work/with_root/CMakeCache.txt" \
  || fail "CMAKE_FIND_ROOT_PATH found another package: $(grep '^tovel_mira_DIR' "$work/with_root/CMakeCache.txt")"
# What the documentation says does not work there, indeed does not.
if configure "$work/with_prefix" -DCMAKE_TOOLCHAIN_FILE="$work/toolchain-only.cmake" -DCMAKE_PREFIX_PATH="$kit"; then
  fail "CMAKE_PREFIX_PATH found the SDK under CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY: fix the docs"
fi
# A DLL the exe can load, and the SDK said which launcher it is for.
sample_format="$("$objdump" -p "$work/with_dir/tovel_mira.dll" | sed -n 's/.*file format //p')"
[ "$sample_format" = "$format" ] || fail "the sample is a $sample_format DLL, not $format"
grep -q "tovel_mira: building .* service library, for the tovel_mira.exe of tovel_mira-<version>-$platform.zip" \
  "$work/with_dir.log" || { cat "$work/with_dir.log"; fail "the SDK did not name the $platform launcher"; }
# The header must have come from the SDK, not from a source tree.
grep -q -- "$kit/include" "$work/with_dir/compile_commands.json" || fail "header not taken from the SDK"
if grep -q -- "$source_dir/include" "$work/with_dir/compile_commands.json"; then fail "header taken from the source tree"; fi

echo "--- the sample service in the unzipped launcher"
cp "$work/with_dir/tovel_mira.dll" "$deployed/"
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

echo "--- the symbol file names the exe's functions"
# As docs/usage.md shows it: an offset from the exe's base, plus its
# ImageBase, looked up in the symbol file. The entry point is an offset
# every exe has.
headers="$("$objdump" -p "$deployed/tovel_mira.exe")"
image_base="$(awk '$1 == "ImageBase" { print $2 }' <<<"$headers")"
entry="$(awk '$1 == "AddressOfEntryPoint" { print $2 }' <<<"$headers")"
address="$(printf '0x%x' $((0x$image_base + 0x$entry)))"
named="$("$addr2line" -f -e "$unpacked/$symbols/tovel_mira.exe.debug" "$address" | head -1)"
[ -n "$named" ] && [ "$named" != "??" ] || fail "the symbol file does not name $address (exe+0x$entry)"

echo "--- the SDK refuses a build for another processor"
# The processor as an ARM64 toolchain file names it; the compiler stays
# this build's, for CMake only has to get as far as find_package.
cat >"$work/toolchain-arm64.cmake" <<TOOLCHAIN
include("$work/toolchain-only.cmake")
set(CMAKE_SYSTEM_PROCESSOR ARM64)
TOOLCHAIN
if configure "$work/sample_arm64" -DCMAKE_TOOLCHAIN_FILE="$work/toolchain-arm64.cmake" \
     -Dtovel_mira_DIR="$kit/lib/cmake/tovel_mira"; then
  fail "an ARM64 build found the SDK"
fi
# CMake wraps the reason over several lines.
tr -s ' \n' '  ' <"$work/sample_arm64.log" \
  | grep -q "loads only 32-bit x86 and x86-64 service libraries, but this build is for ARM64" \
  || { cat "$work/sample_arm64.log"; fail "no reason given for the refusal"; }

echo "ok: $runtime.zip, $sdk.zip and $symbols.zip; links resolve; the $format sample built from the SDK zip runs under Wine; exe+0x$entry is $named; ARM64 refused"
