#!/usr/bin/env bash
# Authenticode signing as scripts/package.sh does it (scripts/authenticode.sh),
# with a throwaway self-signed code-signing certificate, as a PEM key with a
# password and as a PKCS#12 bundle:
#   1. osslsigncode verify finds a SHA-256 signature of that signer whose
#      digest matches the file, and fails only on the self-signed root: it
#      accepts the signature when that root is named as trusted (the doc's
#      block, as a deployer runs it, and with -CAfile);
#   2. the signed exe runs the sample service under Wine as the unsigned
#      one does: the same heartbeat, nothing on its streams;
#   3. with its signature removed it is the unsigned exe, byte for byte (the
#      doc's block), and scripts/pack-zips.sh --exe ships the signed one;
#   4. package.sh refuses a wrong password, a missing file and a key that is
#      not the certificate's with one line and a failure status, and leaves
#      no zip behind, not even an earlier run's.
# Usage: check_signing.sh <windows build dir> <source dir> <sample service DLL>
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
sample="$3"
exe="$build/bin/tovel_mira.exe"
fail() { echo "FAIL: $*"; exit 1; }
work="$(mktemp -d "${TMPDIR:-/tmp}/tovel-mira-signing.XXXXXXXX")"
launcher_pid=
cleanup() {
  if [ -n "$launcher_pid" ]; then kill -9 "$launcher_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=tests/packaging/run_doc_block.sh
source "$source_dir/tests/packaging/run_doc_block.sh"

echo "--- a throwaway signer"
keys="$work/keys"
mkdir "$keys"
printf 'correct horse\n' >"$keys/password"
# openssl reads the input and output passwords from two lines when both name
# one file: the bundle's is given in a copy.
cp "$keys/password" "$keys/bundle-password"
printf 'wrong horse\n' >"$keys/wrong-password"
subject="/CN=tovel_mira test signer"
openssl req -x509 -newkey rsa:2048 -days 2 -subj "$subject" -addext extendedKeyUsage=codeSigning \
  -keyout "$keys/key.pem" -passout "file:$keys/password" -out "$keys/cert.pem" 2>"$work/openssl.log" \
  && openssl pkcs12 -export -inkey "$keys/key.pem" -in "$keys/cert.pem" -passin "file:$keys/password" \
    -passout "file:$keys/bundle-password" -out "$keys/bundle.p12" 2>>"$work/openssl.log" \
  && openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$keys/other-key.pem" 2>>"$work/openssl.log" \
  || { cat "$work/openssl.log"; fail "openssl could not make the test signer"; }

# shellcheck source=scripts/authenticode.sh
source "$source_dir/scripts/authenticode.sh"
sign_password_file="$keys/password"
timestamp_url=
sign() {  # form (pem | pkcs12), output file
  if [ "$1" = pem ]; then
    sign_key="$keys/key.pem" sign_cert="$keys/cert.pem"
  else
    sign_key="" sign_cert="$keys/bundle.p12"
  fi
  authenticode_check_inputs && authenticode_sign "$exe" "$2"
}

heartbeat_of() {  # exe; prints the first heartbeat line and the launcher's output
  local dir="$work/run-$RANDOM"
  mkdir -p "$dir/data"
  cp "$1" "$dir/tovel_mira.exe"
  cp "$sample" "$dir/tovel_mira.dll"
  "$source_dir/scripts/wine-run" "$dir/tovel_mira.exe" --root "Z:$(tr '/' '\\' <<<"$dir/data")" --version 4.2-signed \
    </dev/null >"$dir/stdout" 2>"$dir/stderr" &
  launcher_pid=$!
  for _ in $(seq 1 600); do
    [ -s "$dir/data/heartbeat.log" ] && break
    kill -0 "$launcher_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$launcher_pid" 2>/dev/null || echo "the launcher ended"
  kill -9 "$launcher_pid" 2>/dev/null || true
  wait "$launcher_pid" 2>/dev/null || true
  launcher_pid=
  head -1 "$dir/data/heartbeat.log" 2>/dev/null || echo "no heartbeat"
  cat "$dir/stdout" "$dir/stderr"
}
unsigned_run="$(heartbeat_of "$exe")"
[ "$unsigned_run" = "heartbeat 4.2-signed 1" ] || fail "the unsigned exe ran as: $unsigned_run"

for form in pem pkcs12; do
  echo "--- signed with the $form form"
  signed="$work/$form/tovel_mira.exe"
  mkdir "$work/$form"
  problem="$(sign "$form" "$signed")" || fail "signing with the $form form: $problem"
  cmp -s "$exe" "$signed" && fail "the $form signature changed nothing"

  # A deployer's check, as the doc gives it: the root is not trusted here.
  if run_doc_block "$source_dir/docs/verifying-a-release.md" verify-signature RUNTIME="$work/$form" >"$work/verify.log" 2>&1; then
    cat "$work/verify.log"; fail "a self-signed signature verified without its root"
  fi
  current="$(sed -n 's/^Current message digest *: *//p' "$work/verify.log")"
  calculated="$(sed -n 's/^Calculated message digest *: *//p' "$work/verify.log")"
  [ -n "$current" ] && [ "$current" = "$calculated" ] || { cat "$work/verify.log"; fail "the digests differ"; }
  grep -q "^Message digest algorithm  : SHA256" "$work/verify.log" \
    && grep -q "Subject: $subject" "$work/verify.log" \
    && grep -qi "error: self-signed certificate" "$work/verify.log" \
    && grep -q "^Signature verification: failed" "$work/verify.log" \
    || { cat "$work/verify.log"; fail "not a SHA-256 signature of $subject failing on its self-signed root alone"; }
  osslsigncode verify -CAfile "$keys/cert.pem" -in "$signed" >"$work/trusted.log" 2>&1 \
    && grep -q "^Signature verification: ok" "$work/trusted.log" \
    || { cat "$work/trusted.log"; fail "the signature did not verify with its root trusted"; }

  signed_run="$(heartbeat_of "$signed")"
  [ "$signed_run" = "$unsigned_run" ] || fail "the signed exe ran as: $signed_run; unsigned: $unsigned_run"

  # The doc's block runs in the rebuild's build folder; here a fresh one
  # whose bin/ is the build's, as osslsigncode writes no file that exists.
  rebuilt="$work/$form/rebuilt"
  mkdir "$rebuilt"
  ln -s "$build/bin" "$rebuilt/bin"
  run_doc_block "$source_dir/docs/verifying-a-release.md" compare-signed-exe "$rebuilt" RUNTIME="$work/$form" >"$work/removed.log" 2>&1 \
    || { cat "$work/removed.log"; fail "the $form-signed exe without its signature is not the unsigned exe"; }
done

echo "--- a changed byte breaks the signature"
cp "$work/pem/tovel_mira.exe" "$work/tampered.exe"
printf 'X' | dd of="$work/tampered.exe" bs=1 seek=1024 conv=notrunc status=none
if osslsigncode verify -CAfile "$keys/cert.pem" -in "$work/tampered.exe" >"$work/tampered.log" 2>&1; then
  fail "a changed exe verified"
fi
grep -q "MISMATCH" "$work/tampered.log" || { cat "$work/tampered.log"; fail "no digest mismatch reported"; }

echo "--- the runtime zip ships the signed exe"
bash "$source_dir/scripts/pack-zips.sh" --exe "$work/pem/tovel_mira.exe" "$build" "$work/zips" runtime >/dev/null
(cd "$work/zips" && cmake -E tar xf ./*.zip)
cmp "$work/zips"/*/tovel_mira.exe "$work/pem/tovel_mira.exe" || fail "the runtime zip does not hold the signed exe"

echo "--- package.sh refuses bad signing input"
# package.sh in a tree of its own, with an earlier run's zips in its output
# folders: it must fail before building anything. It is started in the
# keys' folder, as a file may be named from there.
tree="$work/tree"
mkdir -p "$tree/build/windows" "$tree/build/windows64"
cp -r "$source_dir/scripts" "$tree/"
key="$keys/key.pem" cert="$keys/cert.pem" pass="$keys/password" other="$keys/other-key.pem"
# name | SOURCE_DATE_EPOCH set (1) or not (-) | TOVEL_MIRA_SIGN_PASSWORD, or -
# for none | package.sh's arguments | the one line it must print
cases=(
  "wrong password in a file|1|-|--sign-key $key --sign-cert $cert --sign-password-file $keys/wrong-password|package.sh: cannot read the private key $key: wrong password, or not a PEM key"
  "wrong password in the environment|1|wrong horse|--sign-key $key --sign-cert $cert|package.sh: cannot read the private key $key: wrong password, or not a PEM key"
  "no password for an encrypted key|1|-|--sign-key $key --sign-cert $cert|package.sh: cannot read the private key $key: wrong password, or not a PEM key"
  "wrong password of a bundle|1|-|--sign-cert $keys/bundle.p12 --sign-password-file $keys/wrong-password|package.sh: cannot open the PKCS#12 bundle $keys/bundle.p12: wrong password, or not a PKCS#12 file"
  "missing key|1|-|--sign-key $keys/missing.pem --sign-cert $cert --sign-password-file $pass|package.sh: cannot read $keys/missing.pem"
  "missing certificate|1|-|--sign-key $key --sign-cert $keys/missing-cert.pem --sign-password-file $pass|package.sh: cannot read $keys/missing-cert.pem"
  "missing password file|1|-|--sign-key $key --sign-cert $cert --sign-password-file $keys/missing-password|package.sh: cannot read $keys/missing-password"
  "key of another certificate|1|-|--sign-key $other --sign-cert $cert|package.sh: the private key $other does not belong to the certificate $cert"
  "files named from the caller's folder|1|-|--sign-key other-key.pem --sign-cert cert.pem|package.sh: the private key $other does not belong to the certificate $cert"
  "no release time outside git|-|-|--sign-key $key --sign-cert $cert --sign-password-file $pass|package.sh: no release time: set SOURCE_DATE_EPOCH (seconds since 1970) outside a git checkout"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name time password arguments expected <<<"$case"
  for dir in "$tree/build/windows" "$tree/build/windows64"; do
    touch "$dir/tovel_mira-0.1.0-earlier.zip" "$dir/SHA256SUMS"
  done
  environment=(env -u SOURCE_DATE_EPOCH -u TOVEL_MIRA_SIGN_PASSWORD)
  [ "$time" = - ] || environment+=(SOURCE_DATE_EPOCH=1700000000)
  [ "$password" = - ] || environment+=(TOVEL_MIRA_SIGN_PASSWORD="$password")
  status=0
  # shellcheck disable=SC2086  # the table's arguments hold no spaces of their own
  (cd "$keys" && "${environment[@]}" bash "$tree/scripts/package.sh" $arguments) </dev/null >"$work/out" 2>"$work/err" \
    || status=$?
  [ "$status" = 1 ] || fail "$name: status $status, expected 1; stderr: $(cat "$work/err")"
  [ "$(cat "$work/err")" = "$expected" ] || fail "$name: stderr is
$(cat "$work/err")
expected the one line
$expected"
  [ ! -s "$work/out" ] || fail "$name: printed $(cat "$work/out")"
  left="$(find "$tree/build" -mindepth 1 \( -name '*.zip' -o -name SHA256SUMS -o -path "$tree/build/.*" \))"
  [ -z "$left" ] || fail "$name: left $left"
done

echo "ok: the exe signed with a PEM key and with a PKCS#12 bundle verifies, runs the sample, and is the unsigned exe without its signature; ${#cases[@]} bad inputs refused"
