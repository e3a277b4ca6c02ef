#!/usr/bin/env bash
# scripts/package.sh's signing, end to end, in a copy of the sources of its
# own, with a throwaway signer (test_signer.sh) and an RFC 3161 time stamp
# server that this test starts on 127.0.0.1 (timestamp_server.py, with a
# throwaway time stamping certificate) and ends by its process id. A table of
# runs, each started in the keys' folder (so that files may be named from
# there), after an earlier run's zips were put in every output folder:
#   - each refusal prints one line and fails with its status before anything
#     is built, and leaves no zip behind, not even the earlier run's (a usage
#     error touches nothing, and packs nothing);
#   - each signed run ships in every runtime zip an exe whose signature by
#     that signer verifies (osslsigncode verify on the zipped exe), time
#     stamped by the server when --timestamp-url names it and only then, and
#     which is the build's exe once its signature is removed; each output
#     folder holds its zips and a SHA256SUMS that lists them, and nothing
#     else.
# The first signed run builds the three presets, the others reuse the builds.
# Usage: check_signed_package.sh <source dir>
set -euo pipefail
source_dir="$(cd "$1" && pwd)"
fail() { echo "FAIL: $*"; exit 1; }
work="$(mktemp -d "${TMPDIR:-/tmp}/tovel-mira-signed-package.XXXXXXXX")"
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=tests/packaging/test_signer.sh
source "$source_dir/tests/packaging/test_signer.sh"

echo "--- a throwaway signer and time stamp server"
keys="$work/keys"
mkdir "$keys"
make_test_signer "$keys" || fail "openssl could not make the test signer"
stamping="$work/time-stamping"
mkdir "$stamping"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=tovel_mira test time stamping" \
  -addext "extendedKeyUsage=critical,timeStamping" -keyout "$stamping/key.pem" -out "$stamping/cert.pem" \
  2>"$stamping/openssl.log" || { cat "$stamping/openssl.log"; fail "openssl could not make the time stamping certificate"; }
cat >"$stamping/ts.cnf" <<CONFIG
[ tsa ]
default_tsa = test_tsa
[ test_tsa ]
serial = $stamping/serial
signer_cert = $stamping/cert.pem
signer_key = $stamping/key.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
CONFIG
# Bounded by itself too, should this test die before its trap runs.
python3 "$source_dir/tests/packaging/timestamp_server.py" "$stamping/ts.cnf" "$stamping/port" 900 \
  2>"$stamping/server.log" &
server_pid=$!
for _ in $(seq 1 100); do
  [ -s "$stamping/port" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
[ -s "$stamping/port" ] || fail "the time stamp server did not start: $(cat "$stamping/server.log")"
url="http://127.0.0.1:$(cat "$stamping/port")"

echo "--- a copy of the sources"
tree="$work/tree"
mkdir "$tree"
(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$tree")
version="$(sed -n 's/^project(tovel_mira VERSION \([0-9.]*\).*/\1/p' "$tree/CMakeLists.txt")"
commit="$(git -C "$source_dir" rev-parse HEAD)"
[ -n "$version" ] || fail "no version in CMakeLists.txt"
# Each preset, with the platform word of its zips' names.
presets=(windows:win32 windows64:win64 windows-arm64:winarm64)
zips_of() {  # preset: the zips package.sh puts in its folder, one a line
  local pair
  for pair in "${presets[@]}"; do
    [ "${pair%:*}" = "$1" ] || continue
    printf 'tovel_mira-%s-%s.zip\ntovel_mira-%s-%s-symbols.zip\n' "$version" "${pair#*:}" "$version" "${pair#*:}"
  done
  [ "$1" != windows ] || echo "tovel_mira-$version-sdk.zip"
}
# What a signed run leaves in the build folders: each preset's zips and
# SHA256SUMS, and the release's, all seven and one SHA256SUMS.
expected_files() {
  local pair
  for pair in "${presets[@]}"; do
    zips_of "${pair%:*}" | sed "s|^|./${pair%:*}/|; \$a ./${pair%:*}/SHA256SUMS"
    zips_of "${pair%:*}" | sed 's|^|./release/|'
  done
  echo ./release/SHA256SUMS
}

# A signed run's runtime zips: the exe in each is the build's, signed by the
# test signer, with the server's time stamp or none.
expect_signed() {  # name, stamped (yes | no)
  local pair preset platform dir exe
  for pair in "${presets[@]}"; do
    preset="${pair%:*}" platform="${pair#*:}"
    dir="$work/unzipped/$1/$preset"
    mkdir -p "$dir"
    (cd "$dir" && cmake -E tar xf "$tree/build/$preset/tovel_mira-$version-$platform.zip")
    exe="$dir/tovel_mira-$version-$platform/tovel_mira.exe"
    grep -qx "signed yes" "$dir/tovel_mira-$version-$platform/BUILDINFO" \
      || fail "$1: the $platform zip's build record does not say signed yes"
    osslsigncode verify -CAfile "$keys/cert.pem" -TSA-CAfile "$stamping/cert.pem" -in "$exe" >"$dir/verify.log" 2>&1 \
      && grep -q "^Signature verification: ok" "$dir/verify.log" && grep -q "Subject: $test_signer_subject" "$dir/verify.log" \
      || { cat "$dir/verify.log"; fail "$1: the $platform zip's exe is not signed by the test signer"; }
    if [ "$2" = yes ]; then
      grep -q "^Timestamp Server Signature verification: ok" "$dir/verify.log" \
        && grep -q "Issuer: /CN=tovel_mira test time stamping" "$dir/verify.log" \
        || { cat "$dir/verify.log"; fail "$1: the $platform zip's exe carries no time stamp of the server"; }
    elif ! grep -q "^Timestamp is not available" "$dir/verify.log" || grep -q "^Countersignatures:" "$dir/verify.log"; then
      cat "$dir/verify.log"
      fail "$1: the $platform zip's exe is time stamped, but no server was named"
    fi
    osslsigncode remove-signature -in "$exe" -out "$dir/unsigned.exe" >/dev/null 2>&1 \
      && cmp -s "$dir/unsigned.exe" "$tree/build/$preset/bin/tovel_mira.exe" \
      || fail "$1: the $platform zip's exe without its signature is not the build's exe"
  done
}

echo "--- package.sh's runs"
key=key.pem cert=cert.pem
usage="usage: bash scripts/package.sh [--sign-key <key.pem>] [--sign-cert <cert.pem | bundle.p12>] [--sign-password-file <file>] [--timestamp-url <url>]"
# name | SOURCE_DATE_EPOCH, or - for none | TOVEL_MIRA_SIGN_PASSWORD, or - for
# none | package.sh's arguments | status | the one line it must print, or
# "signed" / "signed and stamped"
# The refusals come first: a fault that lets one through builds.
cases=(
  "a negative release time|-86400|-|--sign-key $key --sign-cert $cert --sign-password-file password|1|package.sh: SOURCE_DATE_EPOCH is '-86400', not a whole number of seconds since 1970"
  "a release time that is a date|yesterday|-|--sign-key $key --sign-cert $cert --sign-password-file password|1|package.sh: SOURCE_DATE_EPOCH is 'yesterday', not a whole number of seconds since 1970"
  "no release time outside git|-|-|--sign-key $key --sign-cert $cert --sign-password-file password|1|package.sh: no release time: set SOURCE_DATE_EPOCH (seconds since 1970) outside a git checkout"
  "a key without its certificate|1700000000|-|--sign-key $key|2|package.sh: signing needs --sign-cert; $usage"
  "a time stamp without a certificate|1700000000|-|--timestamp-url $url|2|package.sh: signing needs --sign-cert; $usage"
  "wrong password in a file|1700000000|-|--sign-key $key --sign-cert $cert --sign-password-file wrong-password|1|package.sh: cannot read the private key $keys/$key: wrong password, or not a PEM key"
  "wrong password in the environment|1700000000|wrong horse|--sign-key $key --sign-cert $cert|1|package.sh: cannot read the private key $keys/$key: wrong password, or not a PEM key"
  "no password for an encrypted key|1700000000|-|--sign-key $key --sign-cert $cert|1|package.sh: cannot read the private key $keys/$key: wrong password, or not a PEM key"
  "wrong password of a bundle|1700000000|-|--sign-cert bundle.p12 --sign-password-file wrong-password|1|package.sh: cannot open the PKCS#12 bundle $keys/bundle.p12: wrong password, or not a PKCS#12 file"
  "missing key|1700000000|-|--sign-key missing.pem --sign-cert $cert --sign-password-file password|1|package.sh: cannot read $keys/missing.pem"
  "missing certificate|1700000000|-|--sign-key $key --sign-cert missing-cert.pem --sign-password-file password|1|package.sh: cannot read $keys/missing-cert.pem"
  "missing password file|1700000000|-|--sign-key $key --sign-cert $cert --sign-password-file missing-password|1|package.sh: cannot read $keys/missing-password"
  "key of another certificate|1700000000|-|--sign-key other-key.pem --sign-cert $cert|1|package.sh: the private key $keys/other-key.pem does not belong to the certificate $keys/$cert"
  "right password in the environment, time stamped|1700000000|$test_signer_password|--sign-key $key --sign-cert $cert --timestamp-url $url|0|signed and stamped"
  "right password in a file|1700000000|-|--sign-key $key --sign-cert $cert --sign-password-file password|0|signed"
  "a bundle, its password in the environment|1700000000|$test_signer_password|--sign-cert bundle.p12|0|signed"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name time password arguments status expected <<<"$case"
  for pair in "${presets[@]}"; do
    preset="${pair%:*}"
    mkdir -p "$tree/build/$preset"
    touch "$tree/build/$preset/tovel_mira-$version-earlier.zip" "$tree/build/$preset/SHA256SUMS"
  done
  touch "$work/before-run"
  # The copy is no git checkout: its commit is named.
  environment=(env -u SOURCE_DATE_EPOCH -u TOVEL_MIRA_SIGN_PASSWORD no_proxy=127.0.0.1 TOVEL_MIRA_COMMIT="$commit")
  [ "$time" = - ] || environment+=(SOURCE_DATE_EPOCH="$time")
  [ "$password" = - ] || environment+=(TOVEL_MIRA_SIGN_PASSWORD="$password")
  ended=0
  # shellcheck disable=SC2086  # the table's arguments hold no spaces of their own
  (cd "$keys" && "${environment[@]}" bash "$tree/scripts/package.sh" $arguments) </dev/null >"$work/out" 2>"$work/err" \
    || ended=$?
  [ "$ended" = "$status" ] || fail "$name: status $ended, expected $status; stderr: $(tail -5 "$work/err")"
  zips="$(cd "$tree/build" && find . -name '*.zip' -o -name SHA256SUMS | sort)"
  case "$expected" in
    signed*)
      [ "$zips" = "$(expected_files | sort)" ] || fail "$name: the build folders hold
$zips
expected:
$(expected_files | sort)"
      # Each SHA256SUMS lists the zips of its folder, and they match it.
      for folder in "${presets[@]%:*}" release; do
        listed="$(cd "$tree/build/$folder" && sed 's/^[0-9a-f]*  //' SHA256SUMS | sort)"
        [ "$listed" = "$(sed -n "s|^\./$folder/\(.*\.zip\)\$|\1|p" <<<"$zips")" ] \
          || fail "$name: the $folder SHA256SUMS lists $listed"
        (cd "$tree/build/$folder" && sha256sum --quiet -c SHA256SUMS) || fail "$name: SHA256SUMS does not match the $folder zips"
      done
      stamped=no
      [ "$expected" = "signed" ] || stamped=yes
      expect_signed "$name" "$stamped"
      ;;
    *)
      [ "$(cat "$work/err")" = "$expected" ] || fail "$name: stderr is
$(cat "$work/err")
expected the one line
$expected"
      [ ! -s "$work/out" ] || fail "$name: printed $(cat "$work/out")"
      if [ "$status" = 2 ]; then
        left="$(grep -v -e "-earlier\.zip\$" -e "/SHA256SUMS\$" <<<"$zips" || true)"
      else
        left="$zips"
      fi
      [ -z "$left" ] || fail "$name: left $left"
      made="$(find "$tree/build" -newer "$work/before-run" ! -type d)"
      [ -z "$made" ] || fail "$name: made $made"
      ;;
  esac
done
[ -z "$(find "$tree/build" -maxdepth 1 -name '.package.*')" ] || fail "package.sh left its staging folder"

echo "ok: ${#cases[@]} runs of package.sh; the signed ones ship the signed exe in every runtime zip, time stamped when asked"
