#!/usr/bin/env bash
# Packs a built Windows tree into its zips, each with a top directory of its
# own name: the runtime (tovel_mira-<version>-win32.zip, -win64.zip or
# -winarm64.zip), the SDK (-sdk.zip, the same from any build) and the exe's
# symbols (-win32-symbols.zip, ...), and writes SHA256SUMS beside
# them, which `sha256sum -c SHA256SUMS` checks in the output directory.
# Each zip carries at its top the build record BUILDINFO
# (scripts/build-record.sh): the version, the commit, the release time, the
# architecture and the versions of the packages that decide the bytes.
# Builds nothing.
#
# Any build of one commit gives the same zips. CPack (3.25) zips the staged
# files with their own times, modes and owners, in the order it finds them;
# strip-nondeterminism then puts the entries in the order of their names and
# gives each the release time (scripts/release-time.sh: SOURCE_DATE_EPOCH,
# else the last commit's), permissions 644 or 755 and owner 0, whatever the
# files' times, the umask or the user were. The zips and SHA256SUMS are made in a temporary directory
# and moved into the output directory only when all of them are made.
#
# Usage: pack-zips.sh [--exe <file>] <windows build dir> <output dir> [component...]
#   components: runtime, sdk, symbols (all three when none is named)
#   --exe <file>: the runtime zip carries <file> as tovel_mira.exe instead of
#                 the build's (scripts/package.sh's signed copy)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=scripts/release-time.sh
source "$here/release-time.sh"
# shellcheck source=scripts/build-record.sh
source "$here/build-record.sh"
fail() { echo "pack-zips: $*" >&2; exit 1; }

shipped_exe=
if [ "${1:-}" = --exe ]; then
  [ -f "${2:-}" ] || fail "--exe names no file: ${2:-}"
  shipped_exe="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
  shift 2
fi
build="$1"
out="$2"
shift 2
components=("$@")
[ "${#components[@]}" -gt 0 ] || components=(runtime sdk symbols)
config="$build/CPackConfig.cmake"
source_dir="$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")"
time="$(release_time "$source_dir")" || fail "$time"
commit="$(release_commit "$source_dir")" || fail "$commit"
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$config")"
# win32, win64 or winarm64, the end of the runtime zip's name.
architecture="$(sed -n 's/^set(CPACK_ARCHIVE_RUNTIME_FILE_NAME ".*-\(win[a-z0-9]*\)")$/\1/p' "$config")"
# The winarm64 build's own toolchain, whose VERSIONS the record lists.
toolchain="$(sed -n 's/^TOVEL_MIRA_TOOLCHAIN_DIR:PATH=//p' "$build/CMakeCache.txt")"

mkdir -p "$out"
# Absolute: CPack reads the build record from its own working folder.
staging="$(cd "$(mktemp -d "$out/.pack-zips.XXXXXX")" && pwd)"
trap 'rm -rf "$staging"' EXIT
zips=()
for component in "${components[@]}"; do
  name="$(sed -n "s/^set(CPACK_ARCHIVE_${component^^}_FILE_NAME \"\(.*\)\")\$/\1/p" "$config")"
  [ -n "$name" ] || fail "no file name for $component in $config"
  # The SDK is the same from any build and serves every architecture;
  # only the runtime zip holds an exe that may be signed.
  case "$component" in
    sdk) record=("$version" "$commit" "$time" "win32 win64 winarm64" "") ;;
    symbols) record=("$version" "$commit" "$time" "$architecture" "$toolchain") ;;
    *) record=("$version" "$commit" "$time" "$architecture" "$toolchain" "$([ -n "$shipped_exe" ] && echo yes || echo no)") ;;
  esac
  build_record "${record[@]}" >"$staging/$name.BUILDINFO" || fail "no build record: $(cat "$staging/$name.BUILDINFO")"
  TOVEL_MIRA_BUILD_RECORD="$staging/$name.BUILDINFO" cpack --config "$config" -B "$staging" \
    -D CPACK_COMPONENTS_ALL="$component" -D CPACK_PACKAGE_FILE_NAME="$name" \
    -D TOVEL_MIRA_SHIPPED_EXE="$shipped_exe" >/dev/null
  strip-nondeterminism --type zip --timestamp "$time" "$staging/$name.zip" >/dev/null
  zips+=("$name.zip")
done
(cd "$staging" && sha256sum -- "${zips[@]}" >SHA256SUMS)
for file in "${zips[@]}" SHA256SUMS; do
  mv -f "$staging/$file" "$out/$file"
  echo "$out/$file"
done
