#!/usr/bin/env bash
# Two builds of one commit give the same bytes. Beside the build under test,
# the preset is configured and built once more (only what ships: the exe,
# its symbol file and the sample service) from a copy of the sources that
# lies at another path of another length, whose files carry another time,
# into a build tree outside it, under another umask, locale and time zone.
# Then
#   1. the exe, its symbol file and the sample DLL equal the build's;
#   2. no file of the zips, nor the sample DLL, names a source or build
#      tree's path;
#   3. scripts/pack-zips.sh packs both builds, each under its own umask,
#      locale and time zone, into the same zips and SHA256SUMS, byte for
#      byte, which `sha256sum -c` accepts (the doc's block): the build
#      record in each, too, which the checkout's packing takes from git and
#      the copy's from TOVEL_MIRA_COMMIT; each record names the commit, the
#      release time, the zip's architecture and this machine's versions of
#      the packages, among them those of the tools the build ran;
#   4. outside a git checkout, packing without SOURCE_DATE_EPOCH, or
#      without TOVEL_MIRA_COMMIT, stops with one line saying so, and writes
#      no zip.
# Usage: check_reproducible.sh <windows build dir> <source dir> <preset>
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
preset="$3"
fail() { echo "FAIL: $*"; exit 1; }
# shellcheck source=scripts/release-time.sh
source "$source_dir/scripts/release-time.sh"
# shellcheck source=scripts/build-record.sh
source "$source_dir/scripts/build-record.sh"
# shellcheck source=tests/packaging/run_doc_block.sh
source "$source_dir/tests/packaging/run_doc_block.sh"
SOURCE_DATE_EPOCH="$(release_time "$source_dir")" || fail "no release time for $source_dir"
export SOURCE_DATE_EPOCH
unset TOVEL_MIRA_COMMIT
commit="$(release_commit "$source_dir")" || fail "no commit for $source_dir"

work="$(mktemp -d "${TMPDIR:-/tmp}/tovel-mira-reproducible.XXXXXXXX")"
trap 'rm -rf "$work"' EXIT
# The other tree: a longer path, and every file dated years apart from the
# checkout's. Its build lies outside it, where the source tree's path map
# does not cover the build tree's path.
copy="$work/an-other-checkout-at-a-longer-path"
mkdir "$copy"
(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$copy")
find "$copy" -exec touch -h -d "2001-02-03 04:05:06" {} +
other_build="$work/build-elsewhere"

echo "--- the second build, of $copy in $other_build"
(
  umask 077
  export LC_ALL=C.utf8 TZ=Pacific/Kiritimati
  cd "$copy"
  cmake --preset "$preset" -B "$other_build" -DBUILD_TESTING=OFF >"$work/configure.log" 2>&1 \
    && cmake --build "$other_build" --target tovel_mira sample_service >"$work/build.log" 2>&1
) || { cat "$work/configure.log" "$work/build.log" 2>/dev/null; fail "the second build failed"; }

echo "--- the built files"
for file in bin/tovel_mira.exe bin/tovel_mira.exe.debug examples/tovel_mira.dll; do
  cmp "$build/$file" "$other_build/$file" || fail "$file differs between the two builds"
done

echo "--- the zips"
pack() {  # build dir, output dir, umask, locale, time zone, environment
  (umask "$3" && LC_ALL="$4" TZ="$5" env "${@:6}" bash "$source_dir/scripts/pack-zips.sh" "$1" "$2" >/dev/null) \
    || fail "packing $1 failed"
}
pack "$build" "$work/zips" 022 POSIX UTC
# The copy is no git checkout: its commit is named.
pack "$other_build" "$work/other-zips" 077 C.utf8 Asia/Kolkata TOVEL_MIRA_COMMIT="$commit"
(cd "$work/zips" && ls) >"$work/listing"
[ "$(cat "$work/listing")" = "$(cd "$work/other-zips" && ls)" ] || fail "the two packings made other files"
grep -qx SHA256SUMS "$work/listing" || fail "no SHA256SUMS: $(cat "$work/listing")"
differing=()
while read -r file; do
  cmp -s "$work/zips/$file" "$work/other-zips/$file" || differing+=("$file")
done <"$work/listing"
[ "${#differing[@]}" = 0 ] || fail "the two packings differ in ${differing[*]}"
# What a deployer runs beside the downloaded zips.
run_doc_block "$source_dir/docs/verifying-a-release.md" verify-checksums "$work/zips" >"$work/sums.log" 2>&1 \
  || { cat "$work/sums.log"; fail "sha256sum -c did not accept SHA256SUMS"; }

echo "--- the build records"
architecture="$(sed -n 's/^set(CPACK_ARCHIVE_RUNTIME_FILE_NAME ".*-\(win[a-z0-9]*\)")$/\1/p' "$build/CPackConfig.cmake")"
toolchain="$(sed -n 's/^TOVEL_MIRA_TOOLCHAIN_DIR:PATH=//p' "$build/CMakeCache.txt")"
recorded() {  # package names: their "package" lines, as this machine has them
  dpkg-query -W -f 'package ${Package} ${Version}\n' "$@" | LC_ALL=C sort
}
mapfile -t toolchain_packages < <(build_record_packages "$architecture" "$toolchain")
build_packages="$(recorded cmake strip-nondeterminism "${toolchain_packages[@]}")"
[ "$architecture" != winarm64 ] \
  || build_packages+=$'\n'"$(sed -n 's/^\([^ ]*\) (source) /source \1 /p' "$toolchain/VERSIONS" | LC_ALL=C sort)"
while read -r zip; do
  case "$zip" in
    *-sdk.zip) head="architecture win32 win64 winarm64" packages="$(recorded cmake strip-nondeterminism)" ;;
    *-symbols.zip) head="architecture $architecture" packages="$build_packages" ;;
    *.zip) head="architecture $architecture"$'\n'"signed no" packages="$build_packages" ;;
    *) continue ;;
  esac
  expected="tovel_mira $(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
commit $commit
SOURCE_DATE_EPOCH $SOURCE_DATE_EPOCH
$head
$packages"
  [ "$(unzip -p "$work/zips/$zip" '*/BUILDINFO')" = "$expected" ] \
    || fail "$zip's BUILDINFO is:
$(unzip -p "$work/zips/$zip" '*/BUILDINFO')
expected:
$expected"
done <"$work/listing"
# Whatever the list above says, the record names the packages of the tools
# this build really ran: the archiver and the objcopy that splits the
# symbol file off the exe (for winarm64, LLVM's, behind the toolchain's
# links).
for tool in CMAKE_AR CMAKE_OBJCOPY; do
  path="$(readlink -f "$(sed -n "s/^$tool:FILEPATH=//p" "$build/CMakeCache.txt")")"
  owner="$(dpkg-query -S "$path" | cut -d: -f1)" || fail "no package owns $tool $path"
  grep -q "^package $owner " <<<"$build_packages" || fail "the record does not name $owner, whose $path is the build's $tool"
done

echo "--- no build path in what ships"
mkdir "$work/unpacked"
while read -r file; do
  [[ "$file" == *.zip ]] && (cd "$work/unpacked" && cmake -E tar xf "$work/zips/$file")
done <"$work/listing"
for path in "$source_dir" "$build" "$copy" "$other_build"; do
  found="$(grep -rlF -- "$path" "$work/unpacked" "$other_build/examples/tovel_mira.dll" || true)"
  [ -z "$found" ] || fail "$path is named in: $found"
done

echo "--- no release time or commit outside a git checkout"
# what is left unset, the line that says so
while read -r unset_variable line; do
  out="$work/without-$unset_variable"
  if (export TOVEL_MIRA_COMMIT="$commit" && unset "$unset_variable" \
        && bash "$source_dir/scripts/pack-zips.sh" "$other_build" "$out" >"$out.log" 2>&1); then
    fail "packed outside a git checkout without $unset_variable"
  fi
  [ "$(wc -l <"$out.log")" = 1 ] && grep -q "^$line" "$out.log" \
    || { cat "$out.log"; fail "not one line naming $unset_variable"; }
  if [ -e "$out" ] && [ -n "$(ls -A "$out")" ]; then
    fail "files written without $unset_variable: $(ls -A "$out")"
  fi
done <<'EOF'
SOURCE_DATE_EPOCH pack-zips: no release time: set SOURCE_DATE_EPOCH
TOVEL_MIRA_COMMIT pack-zips: no commit: set TOVEL_MIRA_COMMIT
EOF

echo "ok: the exe, its symbol file, the sample DLL, $(grep -c zip "$work/listing") zips and SHA256SUMS are the same from $build and $other_build"
