#!/usr/bin/env bash
# Builds what ships, and only that, for the three Windows architectures, and
# packs it: into build/windows
#   tovel_mira-<version>-win32.zip          the 32-bit launcher, its README, docs and licences
#   tovel_mira-<version>-win32-symbols.zip  its symbol file
#   tovel_mira-<version>-sdk.zip            the kit for service library authors (every architecture)
# and into build/windows64
#   tovel_mira-<version>-win64.zip          the x86-64 launcher, likewise
#   tovel_mira-<version>-win64-symbols.zip  its symbol file
# and into build/windows-arm64
#   tovel_mira-<version>-winarm64.zip          the ARM64 launcher, likewise
#   tovel_mira-<version>-winarm64-symbols.zip  its symbol file
# and into each a SHA256SUMS of its zips (`sha256sum -c SHA256SUMS` there);
# and the release as it is published, all seven zips and one SHA256SUMS of
# them, into build/release. Every zip carries a build record, BUILDINFO
# (scripts/build-record.sh).
#
# A release is cut from a tag v<version> on the commit: when the commit
# carries a tag of that form for another version than CMakeLists.txt's,
# package.sh refuses to pack, with one line.
# The same commit gives the same bytes, wherever and whenever it is built
# (docs/verifying-a-release.md); the zips' time is SOURCE_DATE_EPOCH, which is set to
# the last commit's time when unset, and must be set outside a git checkout.
#
# Usage: bash scripts/package.sh [--sign-key <key.pem> --sign-cert <cert.pem>
#                                 | --sign-cert <bundle.p12>]
#                                [--sign-password-file <file>] [--timestamp-url <url>]
#   Signs the shipped exes with Authenticode (osslsigncode, SHA-256) before
#   packing them: with a PEM private key and its PEM certificate chain, or
#   with a PKCS#12 bundle holding both. The password of an encrypted key or
#   bundle is read from the file, or else from the environment variable
#   TOVEL_MIRA_SIGN_PASSWORD, never from the command line. --timestamp-url
#   adds an RFC 3161 time stamp from that server. Unsigned without options.
#
# The zips and sums of an earlier run are removed first, and the new ones
# are moved in only when every architecture is packed: after a failure
# there are none.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/release-time.sh
source "$root/scripts/release-time.sh"
# shellcheck source=scripts/authenticode.sh
source "$root/scripts/authenticode.sh"
fail() { echo "package.sh: $*" >&2; exit 1; }

usage="usage: bash scripts/package.sh [--sign-key <key.pem>] [--sign-cert <cert.pem | bundle.p12>] [--sign-password-file <file>] [--timestamp-url <url>]"
sign_key=
sign_cert=
sign_password_file=
timestamp_url=
while [ "$#" -gt 0 ]; do
  case "$1" in
    --sign-key | --sign-cert | --sign-password-file | --timestamp-url)
      [ "$#" -ge 2 ] || { echo "package.sh: $1 needs a value; $usage" >&2; exit 2; }
      value="$2"
      # A file is named from where package.sh was started, which it leaves.
      if [ "$1" != --timestamp-url ] && [[ "$value" != /* ]]; then value="$PWD/$value"; fi
      option="${1#--}"
      printf -v "${option//-/_}" '%s' "$value"
      shift 2
      ;;
    *) echo "package.sh: unknown argument $1; $usage" >&2; exit 2 ;;
  esac
done
if [ -n "$sign_key$sign_password_file$timestamp_url" ] && [ -z "$sign_cert" ]; then
  echo "package.sh: signing needs --sign-cert; $usage" >&2
  exit 2
fi
cd "$root"

version="$(sed -n 's/^project(tovel_mira VERSION \([^ ]*\).*/\1/p' CMakeLists.txt)"
release_tags="$(git tag --points-at HEAD 'v[0-9]*.[0-9]*.[0-9]*' 2>/dev/null || true)"
if [ -n "$release_tags" ] && ! grep -qx "v$version" <<<"$release_tags"; then
  fail "the commit's tag ${release_tags//$'\n'/ } is not v$version, the version in CMakeLists.txt"
fi

# preset, then the components its build dir gets; the SDK is the same from
# any build, so it is packed once.
packs=("windows runtime symbols sdk" "windows64 runtime symbols" "windows-arm64 runtime symbols")
staging=
cleanup() { if [ -n "$staging" ]; then rm -rf "$staging"; fi; }
trap cleanup EXIT
for pack in "${packs[@]}"; do
  read -r preset _ <<<"$pack"
  rm -f "build/$preset"/tovel_mira-*.zip "build/$preset/SHA256SUMS"
done
rm -rf build/release
mkdir -p build
staging="$(mktemp -d build/.package.XXXXXX)"

SOURCE_DATE_EPOCH="$(release_time "$root")" || fail "$SOURCE_DATE_EPOCH"
export SOURCE_DATE_EPOCH

if [ -n "$sign_cert" ]; then
  if ! command -v osslsigncode >/dev/null || ! command -v openssl >/dev/null; then bash scripts/setup.sh; fi
  if [ -z "$sign_password_file" ] && [ -n "${TOVEL_MIRA_SIGN_PASSWORD+set}" ]; then
    sign_password_file="$staging/sign-password"
    (umask 077 && printf '%s' "$TOVEL_MIRA_SIGN_PASSWORD" >"$sign_password_file")
  fi
  problem="$(authenticode_check_inputs)" || fail "$problem"
fi

# The set-up only when a tool the build needs is missing; the ARM64
# toolchain is built again when it is not of the installed packages'
# versions, which the build record names.
for tool in cmake cpack ninja strip-nondeterminism \
  i686-w64-mingw32-g++-posix i686-w64-mingw32-windres x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres; do
  command -v "$tool" >/dev/null || { bash scripts/setup.sh; break; }
done
[ -f "$(bash scripts/aarch64-toolchain.sh --path)/VERSIONS" ] || bash scripts/setup.sh
bash scripts/aarch64-toolchain.sh
for pack in "${packs[@]}"; do
  read -r preset components <<<"$pack"
  cmake --preset "$preset" >/dev/null
  # The exe (with its symbol file) and the runtime zip's prebuilt sample
  # service are the built things in the packages; the SDK is the header,
  # the CMake package and the sample's sources.
  cmake --build --preset "$preset" --target tovel_mira sample_service
  shipped_exe=()
  if [ -n "$sign_cert" ]; then
    mkdir -p "$staging/$preset/signed"
    problem="$(authenticode_sign "build/$preset/bin/tovel_mira.exe" "$staging/$preset/signed/tovel_mira.exe")" \
      || fail "$problem"
    shipped_exe=(--exe "$staging/$preset/signed/tovel_mira.exe")
  fi
  # shellcheck disable=SC2086  # one word per component
  bash scripts/pack-zips.sh "${shipped_exe[@]}" "build/$preset" "$staging/$preset" $components >/dev/null
done
mkdir "$staging/release"
for pack in "${packs[@]}"; do
  read -r preset _ <<<"$pack"
  cp "$staging/$preset"/*.zip "$staging/release/"
done
(cd "$staging/release" && sha256sum -- tovel_mira-*.zip >SHA256SUMS)
for pack in "${packs[@]}"; do
  read -r preset _ <<<"$pack"
  mv "$staging/$preset"/*.zip "$staging/$preset/SHA256SUMS" "build/$preset/"
  (cd "build/$preset" && sed 's|^[0-9a-f]*  |build/'"$preset"'/|' SHA256SUMS)
done
mv "$staging/release" build/release
echo "build/release/SHA256SUMS"
