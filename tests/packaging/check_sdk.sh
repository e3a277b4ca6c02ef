#!/usr/bin/env bash
# What a service library author gets from the SDK zip, used with nothing but
# the zips and the mingw-w64 compilers, by the documents' own commands. One
# check per run, each in a folder of its own under the build, with zips of
# its own (so that any of them can run beside the others):
#   paths-in-documents: every path the shipped documents name is in the zip
#      that ships them (or, as "$SDK/...", in the SDK);
#   cmake-build: the sample service, built by the documented CMake commands
#      with the SDK's toolchain file of the build's architecture, is a DLL of
#      the exe's architecture, named so by the SDK, with the header of the
#      SDK; a copy of that toolchain file outside the SDK finds it through
#      tovel_mira_DIR and through CMAKE_FIND_ROOT_PATH, not through
#      CMAKE_PREFIX_PATH; a C++ library built with the SDK's toolchain file
#      alone needs no runtime DLL; the DLL loads in the unzipped launcher
#      under Wine;
#   one-command-builds: the one-command builds (mingw-w64 C for both
#      architectures, C++ with -static) make DLLs that import system DLLs
#      only, and the C one of the build's architecture runs the sample in
#      the launcher; the guide's commands name start_service's offset in
#      the C one (its block builds with -g) as start_service; a C++ DLL
#      linked without -static fails to load, with the not-found line and
#      code 126, and -static-libgcc -static-libstdc++ suffice for the -win32
#      g++;
#   calling-program: the calling program, built from the SDK by usage.md's
#      commands, finds the runtime zip's prebuilt sample started, and with
#      no library reports the failure line and status 1;
#   header-levels: the header compiles from C11 and C++11 on and stops below
#      them with its own #error, with each mingw-w64 compiler and the native
#      one;
#   other-processor: the SDK turns away a build for another processor
#      (32-bit ARM), and builds the sample for ARM64 with its toolchain file
#      for the repository's clang toolchain.
# Usage: check_sdk.sh <check> <windows build dir> <source dir>
#          <platform word: win32 | win64> <image format: pei-i386 | pei-x86-64>
#          <mingw-w64 target: i686-w64-mingw32 | x86_64-w64-mingw32>
# objdump is the build machine's own, which reads DLLs of both architectures.
set -euo pipefail
check="$1"
build="$(cd "$2" && pwd)"
source_dir="$(cd "$3" && pwd)"
platform="$4"
format="$5"
target="$6"
work="$build/sdk-check/$check"
rm -rf "$work"
mkdir -p "$work"
launcher_pid=
cleanup() { if [ -n "$launcher_pid" ]; then kill -9 "$launcher_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }
# shellcheck source=tests/packaging/foreign_imports.sh
source "$source_dir/tests/packaging/foreign_imports.sh"
# shellcheck source=tests/packaging/run_doc_block.sh
source "$source_dir/tests/packaging/run_doc_block.sh"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
runtime="tovel_mira-$version-$platform"
sdk="tovel_mira-$version-sdk"

bash "$source_dir/scripts/pack-zips.sh" "$build" "$work/zips" runtime sdk >"$work/pack.log" 2>&1 \
  || { cat "$work/pack.log"; fail "packing failed"; }
unpacked="$work/unpacked"
mkdir "$unpacked"
for zip in "$runtime" "$sdk"; do
  (cd "$unpacked" && cmake -E tar xf "$work/zips/$zip.zip")
done
deployed="$unpacked/$runtime"
kit="$unpacked/$sdk"
# The documents' sh blocks run in a folder of the author's own, with the
# variables their prose defines.
export SDK="$kit" TARGET="$target"
author="$work/author"
mkdir "$author"
prefix="${WINEPREFIX:-$source_dir/build/wineprefix}"
not_found='ERROR [tovel_mira] start_service error: "Tovel mira library not found"'

# A DLL of the format, exporting start_service, that imports nothing a
# Windows machine lacks.
system_imports_only() {  # DLL, image format
  local dump
  dump="$(objdump -p "$1")"
  grep -q "file format $2\$" <<<"$dump" || fail "$1 is not $2: $(grep 'file format' <<<"$dump")"
  grep -q '^\s*\[ *0\] start_service$' <<<"$dump" || fail "$1 does not export start_service undecorated"
  local others
  others="$(foreign_imports "$dump")"
  [ -z "$others" ] || fail "$1 imports DLLs a Windows machine lacks: $others"
}
# A C++ service: it needs libstdc++, which no Windows machine has as a DLL.
write_cxx_service() {  # file
  cat >"$1" <<'SOURCE'
#include <tovel_mira/service.h>

#include <string>

static std::string kept;

TOVEL_MIRA_SERVICE_EXPORT int32_t TOVEL_MIRA_CDECL start_service(const char* root, const char* version)
{
    kept = std::string(root) + version;
    return 0;
}
TOVEL_MIRA_CHECK_START_SERVICE(start_service);
SOURCE
}
configure() {  # build dir, then cmake arguments
  local dir="$1"
  shift
  cmake -S "$author/my_service" -B "$dir" -G Ninja "$@" >"$dir.log" 2>&1
}

# Starts the unzipped launcher with a DLL, WINEDEBUG as given, and waits
# until the line appears in the file (or the launcher ends, or a minute
# passes); the launcher is left running for the caller to look at.
start_launcher() {  # DLL, WINEDEBUG, root, file, line
  cp "$1" "$deployed/tovel_mira.dll"
  WINEPREFIX="$prefix" WINEDEBUG="$2" \
    wine "$deployed/tovel_mira.exe" --root "Z:$(tr '/' '\\' <<<"$3")" --version "9.8-$(basename "$3")" \
    </dev/null >"$3.stdout" 2>"$3.stderr" &
  launcher_pid=$!
  for _ in $(seq 1 600); do
    grep -qxF "$5" "$4" 2>/dev/null && break
    kill -0 "$launcher_pid" 2>/dev/null || break
    sleep 0.1
  done
}
stop_launcher() {
  kill -9 "$launcher_pid" 2>/dev/null || true
  wait "$launcher_pid" 2>/dev/null || true
  launcher_pid=
}
expect_heartbeat() {  # DLL, a name for its run
  local data="$work/run-$2" line="heartbeat 9.8-run-$2 1"
  start_launcher "$1" -all "$data" "$data/heartbeat.log" "$line"
  grep -qxF "$line" "$data/heartbeat.log" 2>/dev/null \
    || fail "no heartbeat from $2; launcher stderr: $(cat "$data.stderr")"
  kill -0 "$launcher_pid" 2>/dev/null || fail "the launcher ended with $2"
  [ ! -s "$data.stdout" ] && [ ! -s "$data.stderr" ] \
    || fail "unexpected output with $2: $(cat "$data.stdout" "$data.stderr")"
  stop_launcher
}

paths_in_documents() {
  for top in "$deployed" "$kit"; do
    python3 "$source_dir/tests/packaging/check_doc_paths.py" "$top" --sdk "$kit" \
      || fail "$(basename "$top")'s documents name what it does not hold"
  done
  echo "ok: the documents of $runtime.zip and $sdk.zip name only what the zips hold"
}

cmake_build() {
  run_doc_block "$kit/README.md" build-sample "$author" >"$work/build-sample.log" 2>&1 \
    || { cat "$work/build-sample.log"; fail "the README's build of the sample failed"; }
  run_doc_block "$kit/docs/service-library.md" build-cmake "$author" >"$work/build-cmake.log" 2>&1 \
    || { cat "$work/build-cmake.log"; fail "docs/service-library.md's CMake build of the sample failed"; }
  grep -q "file format $format" "$work/build-cmake.log" || fail "docs/service-library.md's check shows no $format"
  local sample="$author/my_service/build/tovel_mira.dll"
  # The guide's look at a DLL's headers, beside the DLL: its three lines.
  run_doc_block "$kit/docs/service-library.md" inspect-dll "$(dirname "$sample")" >"$work/inspect-dll.log" 2>&1 \
    || { cat "$work/inspect-dll.log"; fail "docs/service-library.md's look at the DLL failed"; }
  local line
  for line in "tovel_mira.dll: *file format $format" '^\s*\[ *0\] start_service$' '^\s*DLL Name: KERNEL32.dll$'; do
    grep -q "$line" "$work/inspect-dll.log" \
      || { cat "$work/inspect-dll.log"; fail "docs/service-library.md's look at the DLL shows no $line"; }
  done
  local sample_format
  sample_format="$(objdump -p "$sample" | sed -n 's/.*file format //p')"
  [ "$sample_format" = "$format" ] || fail "the sample is a $sample_format DLL, not $format"
  grep -q "tovel_mira: building .* service library, for the tovel_mira.exe of tovel_mira-$version-$platform.zip" \
    "$work/build-sample.log" || { cat "$work/build-sample.log"; fail "the SDK did not name the $platform launcher"; }
  grep -qx "tovel_mira_DIR:PATH=$kit/lib/cmake/tovel_mira" "$author/my_service/build/CMakeCache.txt" \
    || fail "the toolchain file found another package: $(grep '^tovel_mira_DIR' "$author/my_service/build/CMakeCache.txt")"
  # The header must have come from the SDK, not from a source tree: the
  # compiler's list of what it read says which.
  local depends
  depends="$(find "$author/my_service/build" -name 'sample_service.c.obj.d')"
  [ -n "$depends" ] || fail "no dependency file of sample_service.c"
  grep -qF "$kit/include/tovel_mira/service.h" "$depends" || fail "header not taken from the SDK: $(cat "$depends")"
  # The guide's build of the sample is the README's, in a folder of its own.
  mkdir "$work/guide"
  run_doc_block "$kit/docs/service-library.md" build-sample "$work/guide" >"$work/guide-build-sample.log" 2>&1 \
    || { cat "$work/guide-build-sample.log"; fail "docs/service-library.md's build of the sample failed"; }
  grep -q "file format $format\$" <<<"$(objdump -p "$work/guide/my_service/build/tovel_mira.dll")" \
    || fail "docs/service-library.md's build of the sample made no $format DLL"

  # An author who keeps the toolchain file in the project, away from the
  # SDK: the two ways the documents name find the package, the prefix path
  # does not. (Deep enough that the folder the copy takes for its SDK holds
  # none: a root path above the SDK would let any prefix path under it
  # through.)
  local copied="$work/elsewhere/my_project/cmake/toolchains/$target.cmake"
  mkdir -p "$(dirname "$copied")"
  cp "$kit/share/tovel_mira/toolchains/$target.cmake" "$copied"
  cat >"$work/elsewhere/with-root.cmake" <<TOOLCHAIN
include("$copied")
list(APPEND CMAKE_FIND_ROOT_PATH "$kit")
TOOLCHAIN
  configure "$work/with_dir" -DCMAKE_TOOLCHAIN_FILE="$copied" -Dtovel_mira_DIR="$kit/lib/cmake/tovel_mira" \
    || { cat "$work/with_dir.log"; fail "the SDK was not found through tovel_mira_DIR"; }
  configure "$work/with_root" -DCMAKE_TOOLCHAIN_FILE="$work/elsewhere/with-root.cmake" \
    || { cat "$work/with_root.log"; fail "the SDK was not found through CMAKE_FIND_ROOT_PATH"; }
  grep -qx "tovel_mira_DIR:PATH=$kit/lib/cmake/tovel_mira" "$work/with_root/CMakeCache.txt" \
    || fail "CMAKE_FIND_ROOT_PATH found another package: $(grep '^tovel_mira_DIR' "$work/with_root/CMakeCache.txt")"
  if configure "$work/with_prefix" -DCMAKE_TOOLCHAIN_FILE="$copied" -DCMAKE_PREFIX_PATH="$kit"; then
    fail "CMAKE_PREFIX_PATH found the SDK under CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY: fix the docs"
  fi

  # The toolchain file links the GCC runtime in by itself: a C++ library
  # whose project asks for nothing of the kind imports system DLLs only.
  mkdir "$author/cxx_service"
  write_cxx_service "$author/cxx_service/my_service.cpp"
  cat >"$author/cxx_service/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.23)
project(cxx_service LANGUAGES CXX)
find_package(tovel_mira 0.1 REQUIRED)
add_library(cxx_service MODULE my_service.cpp)
target_link_libraries(cxx_service PRIVATE tovel_mira::service)
set_target_properties(cxx_service PROPERTIES OUTPUT_NAME tovel_mira PREFIX "")
PROJECT
  cmake -S "$author/cxx_service" -B "$work/cxx_service" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$kit/share/tovel_mira/toolchains/$target.cmake" >"$work/cxx_service.log" 2>&1 \
    && cmake --build "$work/cxx_service" >>"$work/cxx_service.log" 2>&1 \
    || { cat "$work/cxx_service.log"; fail "a C++ library did not build with the SDK's toolchain file"; }
  system_imports_only "$work/cxx_service/tovel_mira.dll" "$format"

  expect_heartbeat "$sample" sample
  echo "ok: the $format sample built by the documents' CMake commands with the SDK's $target toolchain file runs under Wine"
}

one_command_builds() {
  # Each in a folder of its own: every block writes tovel_mira.dll.
  mkdir "$work/gcc-win32" "$work/gcc-win64" "$work/gxx-win32"
  write_cxx_service "$work/gxx-win32/my_service.cpp"
  run_doc_block "$kit/docs/service-library.md" gcc-win32 "$work/gcc-win32" >"$work/gcc-win32.log" 2>&1 \
    || { cat "$work/gcc-win32.log"; fail "the one-command build gcc-win32 failed"; }
  system_imports_only "$work/gcc-win32/tovel_mira.dll" pei-i386
  run_doc_block "$kit/docs/service-library.md" gcc-win64 "$work/gcc-win64" >"$work/gcc-win64.log" 2>&1 \
    || { cat "$work/gcc-win64.log"; fail "the one-command build gcc-win64 failed"; }
  system_imports_only "$work/gcc-win64/tovel_mira.dll" pei-x86-64
  run_doc_block "$kit/docs/service-library.md" gxx-win32 "$work/gxx-win32" >"$work/gxx-win32.log" 2>&1 \
    || { cat "$work/gxx-win32.log"; fail "the one-command build gxx-win32 failed"; }
  system_imports_only "$work/gxx-win32/tovel_mira.dll" pei-i386
  expect_heartbeat "$work/gcc-$platform/tovel_mira.dll" "gcc-$platform"

  # A frame of the library named by the guide's commands: the one-command
  # build of this architecture carries -g, and the offset of start_service's
  # first instruction must be named as start_service in sample_service.c.
  local frame="$work/gcc-$platform"
  local frame_dump dll_base symbol offset
  frame_dump="$("$target-objdump" -p "$frame/tovel_mira.dll")"
  dll_base="0x$(awk '$1 == "ImageBase" { print $2 }' <<<"$frame_dump")"
  symbol="$("$target-nm" "$frame/tovel_mira.dll" | awk '$3 == "start_service" || $3 == "_start_service" { print "0x" $1 }')"
  [ -n "$symbol" ] || fail "no start_service in the symbols of gcc-$platform's DLL"
  offset="$(printf '0x%x' $((symbol - dll_base)))"
  run_doc_block "$kit/docs/service-library.md" name-dll-frame "$frame" OFFSET="$offset" \
    >"$work/named-frame.log" 2>&1 || { cat "$work/named-frame.log"; fail "the guide's naming of a frame failed"; }
  [ "$(tail -2 "$work/named-frame.log" | head -1)" = start_service ] \
    && tail -1 "$work/named-frame.log" | grep -q '/sample_service\.c:[0-9]' \
    || fail "tovel_mira.dll+$offset (start_service) was named:
$(cat "$work/named-frame.log")"

  # A C++ DLL that imports the GCC runtime DLLs.
  mkdir "$work/naive"
  "$target-g++" -shared -I"$kit/include" -o "$work/naive/tovel_mira.dll" "$work/gxx-win32/my_service.cpp"
  grep -q 'DLL Name: libstdc++-6.dll' <<<"$(objdump -p "$work/naive/tovel_mira.dll")" \
    || fail "the naive C++ build imports no libstdc++-6.dll; the documents' warning is moot"
  start_launcher "$work/naive/tovel_mira.dll" -all,warn+seh "$work/naive-data" "$work/naive-data.stderr" "$not_found"
  stop_launcher
  grep -qxF "$not_found" "$work/naive-data.stderr" \
    || fail "no not-found line for the naive C++ DLL: $(cat "$work/naive-data.stderr")"
  grep -q 'OutputDebugStringA "tovel_mira.dll not loaded: Os { code: 126, ' "$work/naive-data.stderr" \
    || fail "the naive C++ DLL failed to load, but not with code 126: $(grep 'not loaded' "$work/naive-data.stderr")"
  # The lighter fix the documents name, enough for the -win32 compilers.
  mkdir "$work/runtimes-linked"
  "$target-g++-win32" -shared -static-libgcc -static-libstdc++ -I"$kit/include" \
    -o "$work/runtimes-linked/tovel_mira.dll" "$work/gxx-win32/my_service.cpp"
  system_imports_only "$work/runtimes-linked/tovel_mira.dll" "$format"
  echo "ok: the one-command DLLs import system DLLs only and run under Wine, the guide names their frames; an unstatic C++ DLL is not found with code 126"
}

calling_program() {
  local caller_runtime="$work/caller-runtime" data="$work/caller-data"
  # The service's data in this test's own folder, as Windows names it.
  local data_windows
  data_windows="Z:$(tr '/' '\\' <<<"$data")"
  cp -r "$deployed" "$caller_runtime"
  rm -f "$caller_runtime/tovel_mira.dll"
  run_doc_block "$kit/docs/usage.md" try-calling-program "$work" RUNTIME="$caller_runtime" DATA="$data_windows" \
    WINEPREFIX="$prefix" WINEDEBUG=-all </dev/null >"$work/try-caller.log" 2>&1 \
    || { cat "$work/try-caller.log"; fail "usage.md's try-calling-program failed"; }
  grep -qE '^no failure reported; the launcher runs as process [0-9]+$' "$work/try-caller.log" \
    || fail "the calling program reported no start: $(cat "$work/try-caller.log")"
  grep -qx "heartbeat 1.0 1" "$data/heartbeat.log" || fail "the calling program's launcher ran no sample service"
  # Tied to its caller, the launcher runs while the caller does and ends
  # with it, or when the caller stops it by its handle.
  local beats
  beats="$(wc -l <"$data/heartbeat.log")"
  run_doc_block "$kit/docs/usage.md" end-with-caller "$work" RUNTIME="$caller_runtime" DATA="$data_windows" \
    HEARTBEATS="$data/heartbeat.log" WINEPREFIX="$prefix" WINEDEBUG=-all >"$work/end-with-caller.log" 2>&1 \
    || { cat "$work/end-with-caller.log"; fail "usage.md's end-with-caller failed"; }
  [ "$(wc -l <"$data/heartbeat.log")" -gt "$beats" ] || fail "the tied launcher ran no sample service"
  grep -qx "no heartbeat since its caller ended" "$work/end-with-caller.log" \
    || fail "the launcher did not end with its caller: $(cat "$work/end-with-caller.log")"
  run_doc_block "$kit/docs/usage.md" stop-by-handle "$work" RUNTIME="$caller_runtime" DATA="$data_windows" \
    WINEPREFIX="$prefix" WINEDEBUG=-all >"$work/stop.out" 2>"$work/stop.err" \
    || { cat "$work/stop.out" "$work/stop.err"; fail "usage.md's stop-by-handle failed"; }
  grep -qE '^[0-9]+$' "$work/stop.out" && [ "$(cat "$work/stop.err")" = "start_launcher: stopped the launcher, status 1" ] \
    || fail "the caller did not report the stop: $(cat "$work/stop.out" "$work/stop.err")"
  beats="$(wc -l <"$data/heartbeat.log")"
  sleep 3
  [ "$(wc -l <"$data/heartbeat.log")" = "$beats" ] || fail "the launcher stopped by its handle still runs"
  # The same program, with no library beside the exe: the failure line,
  # status 1, and the launcher ended by it.
  rm "$caller_runtime/tovel_mira.dll"
  local status=0
  (cd "$caller_runtime" && WINEPREFIX="$prefix" WINEDEBUG=-all \
    wine start_launcher.exe tovel_mira.exe "$data_windows" 1.0 20) \
    </dev/null >"$work/caller-failed.out" 2>"$work/caller-failed.err" || status=$?
  [ "$status" -eq 1 ] && grep -qxF "start_launcher: the service did not start: $not_found" "$work/caller-failed.err" \
    || fail "the calling program, with no library, exited with $status and said:
$(cat "$work/caller-failed.err")"
  echo "ok: the calling program built from the SDK starts the sample, ends it with itself or by its handle, and reports a missing library with status 1"
}

header_levels() {
  bash "$source_dir/tests/packaging/check_header_levels.sh" "$kit/include" "$work/levels" >"$work/levels.log" \
    || { cat "$work/levels.log"; fail "the header's language levels are not as it states"; }
  echo "ok: the header's language levels as it states"
}

other_processor() {
  # A 32-bit ARM build, as its toolchain file names the processor; the
  # compilers stay the kit's, for CMake only has to get as far as
  # find_package.
  cp -r "$kit/share/tovel_mira/sample_service" "$author/my_service"
  cat >"$work/toolchain-arm.cmake" <<TOOLCHAIN
include("$kit/share/tovel_mira/toolchains/$target.cmake")
set(CMAKE_SYSTEM_PROCESSOR ARM)
TOOLCHAIN
  if configure "$work/sample_arm" -DCMAKE_TOOLCHAIN_FILE="$work/toolchain-arm.cmake"; then
    fail "a 32-bit ARM build found the SDK"
  fi
  # CMake wraps the reason over several lines.
  local reason
  reason="$(tr -s ' \n' '  ' <"$work/sample_arm.log")"
  grep -q "loads only 32-bit x86, x86-64 and ARM64 service libraries, but this build is for ARM" <<<"$reason" \
    || { cat "$work/sample_arm.log"; fail "no reason given for the refusal"; }
  echo "ok: the SDK refuses a 32-bit ARM build and says why"
  # ARM64, with the kit's own toolchain file for it and the clang toolchain
  # the repository's set-up builds: the sample builds, an ARM64 DLL.
  local toolchain_dir
  toolchain_dir="$(bash "$source_dir/scripts/aarch64-toolchain.sh" --path)"
  [ -f "$toolchain_dir/VERSIONS" ] || fail "no aarch64 toolchain in $toolchain_dir (scripts/setup.sh builds it)"
  configure "$work/sample_arm64" \
    -DCMAKE_TOOLCHAIN_FILE="$kit/share/tovel_mira/toolchains/aarch64-w64-mingw32.cmake" \
    -DTOVEL_MIRA_TOOLCHAIN_DIR="$toolchain_dir" \
    && cmake --build "$work/sample_arm64" >>"$work/sample_arm64.log" 2>&1 \
    || { cat "$work/sample_arm64.log"; fail "the sample did not build for ARM64"; }
  grep -q "for the tovel_mira.exe of tovel_mira-$version-winarm64.zip" "$work/sample_arm64.log" \
    || { cat "$work/sample_arm64.log"; fail "the ARM64 build was not told its zip"; }
  local dll format
  dll="$(find "$work/sample_arm64" -name tovel_mira.dll | head -1)"
  format="$("$toolchain_dir/bin/aarch64-w64-mingw32-objdump" -p "$dll" | sed -n 's/.*file format //p')"
  [ "$format" = coff-arm64 ] || fail "the ARM64 sample is $format"
  local foreign
  foreign="$(foreign_imports "$("$toolchain_dir/bin/aarch64-w64-mingw32-objdump" -p "$dll")")"
  [ -z "$foreign" ] || fail "the ARM64 sample imports $foreign"
  echo "ok: the SDK builds the sample for ARM64 with its clang toolchain file"
}

case "$check" in
  paths-in-documents) paths_in_documents ;;
  cmake-build) cmake_build ;;
  one-command-builds) one_command_builds ;;
  calling-program) calling_program ;;
  header-levels) header_levels ;;
  other-processor) other_processor ;;
  *) fail "no check named $check" ;;
esac
