#!/usr/bin/env bash
# What the zips of a Windows build of any architecture hold, looked at
# as a deployer would, with nothing but the zips:
#   1. scripts/pack-zips.sh makes the runtime zip of the build's
#      architecture, its symbols zip and the SDK zip, each holding exactly
#      its files under a top directory of its own name; LICENSE and
#      THIRD-PARTY-NOTICES are in both the runtime and the SDK zip, and the
#      exe carries LICENSE's copyright line;
#   2. every relative link of every shipped Markdown file resolves inside
#      the unzipped tree;
#   3. the runtime zip's prebuilt sample runs by its README's commands,
#      without a compiler (check_first_run.sh);
#   4. the symbols zip's README's commands work from the unzipped zips: the
#      symbol file matches the exe and names its frames (check_symbols.sh);
#   5. every command block of every shipped Markdown file is run by a test
#      (a labelled sh block that a test passes to run_doc_block) or says it
#      is for Windows only.
# What the SDK zip gives a service library author is check_sdk.sh's; the
# checkers themselves are tested by doc_checkers_test.py.
# Usage: check_package.sh <windows build dir> <source dir>
#          <objdump> <addr2line> <platform word: win32 | win64 | winarm64>
#          <image format: pei-i386 | pei-x86-64 | coff-arm64> <the build's Wine runner>
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
objdump="$3"
addr2line="$4"
platform="$5"
format="$6"
wine_runner="$7"
work="$build/packaging-check"
rm -rf "$work"
mkdir -p "$work"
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
expect_listing "$runtime" BUILDINFO README.md "${legal[@]}" "${docs[@]}" docs/verifying-a-release.md tovel_mira.exe \
  sample/tovel_mira.dll
expect_listing "$sdk" BUILDINFO README.md "${legal[@]}" "${docs[@]}" docs/verifying-a-release.md include/tovel_mira/service.h \
  lib/cmake/tovel_mira/tovel_mira-config.cmake lib/cmake/tovel_mira/tovel_mira-config-version.cmake \
  lib/cmake/tovel_mira/tovel_mira-targets.cmake \
  share/tovel_mira/toolchains/aarch64-w64-mingw32.cmake share/tovel_mira/toolchains/i686-w64-mingw32.cmake share/tovel_mira/toolchains/x86_64-w64-mingw32.cmake \
  share/tovel_mira/sample_service/CMakeLists.txt share/tovel_mira/sample_service/sample_service.c \
  share/tovel_mira/calling_program/start_launcher.c \
  share/tovel_mira/rust_service/Cargo.toml share/tovel_mira/rust_service/.cargo/config.toml \
  share/tovel_mira/rust_service/src/lib.rs share/tovel_mira/rust_service/src/heartbeat.rs \
  share/tovel_mira/rust_service/src/host_log.rs
expect_listing "$symbols" BUILDINFO README.md tovel_mira.exe.debug

# The runtime and SDK zips unpacked side by side in an empty folder, as a
# new user would; nothing else of the build or the sources is used below.
unpacked="$work/unpacked"
mkdir "$unpacked"
for zip in "$runtime" "$sdk" "$symbols"; do
  (cd "$unpacked" && cmake -E tar xf "$work/zips/$zip.zip")
done
deployed="$unpacked/$runtime"
kit="$unpacked/$sdk"
cmp "$deployed/tovel_mira.exe" "$build/bin/tovel_mira.exe" || fail "the zipped exe is not the built one"
cmp "$deployed/sample/tovel_mira.dll" "$build/examples/tovel_mira.dll" || fail "the zipped sample is not the built one"
for top in "$deployed" "$kit"; do
  for file in "${legal[@]}"; do
    cmp "$top/$file" "$source_dir/$file" || fail "$(basename "$top")/$file differs from the repository's"
  done
done
cmp -s "$deployed/README.md" "$source_dir/README.md" && fail "the runtime zip ships the repository's README"
copyright="$(grep -m1 '^Copyright' "$deployed/LICENSE")"
grep -q "The tovel_mira authors" <<<"$copyright" || fail "LICENSE names no copyright holder: $copyright"
# Through a file: grep -q may stop reading before strings has written all,
# and under pipefail strings' broken pipe would fail a passing check.
strings -el "$deployed/tovel_mira.exe" >"$work/exe-strings.txt"
grep -qxF "$copyright" "$work/exe-strings.txt" \
  || fail "the exe's resources lack LICENSE's line: $copyright"

echo "--- the links of the shipped Markdown files"
for top in "$deployed" "$kit" "$unpacked/$symbols"; do
  python3 "$source_dir/tests/packaging/check_markdown_links.py" "$top" || fail "broken links in $(basename "$top")"
done

echo "--- the commands of the shipped Markdown files"
# Each is run by a test or says it is for Windows only; the paths the
# symbols README names are in the zips (the other two trees' are
# check_sdk.sh's).
python3 "$source_dir/tests/packaging/check_doc_commands.py" "$source_dir/tests" "$deployed" "$kit" "$unpacked/$symbols" \
  || fail "a shipped command block neither runs in a test nor says it is for Windows only"
python3 "$source_dir/tests/packaging/check_doc_paths.py" "$unpacked/$symbols" --sdk "$kit" \
  || fail "the symbols README names what the zips do not hold"

bash "$source_dir/tests/packaging/check_first_run.sh" "$work" "$source_dir" "$deployed" "$objdump" "$format" "$wine_runner" \
  || fail "the runtime zip's first run"
bash "$source_dir/tests/packaging/check_symbols.sh" "$work" "$source_dir" "$deployed" "$unpacked/$symbols" \
  "$objdump" "$addr2line" "$format" || fail "the symbols zip"

echo "ok: $runtime.zip, $sdk.zip and $symbols.zip; links resolve; the first run and the symbols' README work"
