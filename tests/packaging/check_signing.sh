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
#      doc's block), and scripts/pack-zips.sh --exe ships the signed one.
# package.sh's own signing is check_signed_package.sh's.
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

# shellcheck source=tests/packaging/test_signer.sh
source "$source_dir/tests/packaging/test_signer.sh"

echo "--- a throwaway signer"
keys="$work/keys"
mkdir "$keys"
make_test_signer "$keys" || fail "openssl could not make the test signer"
subject="$test_signer_subject"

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

  # The doc's block runs in a fresh folder, as osslsigncode writes no file
  # that exists; the build's exe stands for the rebuilt one.
  rebuilt="$work/$form/rebuilt"
  mkdir "$rebuilt"
  run_doc_block "$source_dir/docs/verifying-a-release.md" compare-signed-exe "$rebuilt" RUNTIME="$work/$form" \
    REBUILT_EXE="$build/bin/tovel_mira.exe" >"$work/removed.log" 2>&1 \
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
# Named relative to where pack-zips.sh is started, as package.sh names its
# signed copy and its output.
(cd "$work" && bash "$source_dir/scripts/pack-zips.sh" --exe pem/tovel_mira.exe "$build" zips runtime >/dev/null) \
  || fail "pack-zips.sh did not pack the signed exe named from its folder"
(cd "$work/zips" && cmake -E tar xf ./*.zip)
cmp "$work/zips"/*/tovel_mira.exe "$work/pem/tovel_mira.exe" || fail "the runtime zip does not hold the signed exe"

echo "ok: the exe signed with a PEM key and with a PKCS#12 bundle verifies, runs the sample, and is the unsigned exe without its signature; pack-zips ships it"
