# shellcheck shell=bash
# A throwaway self-signed code-signing certificate for the signing tests,
# valid for two days. Sourced.
#
# make_test_signer <folder>: writes into the folder
#   password        the key's and the bundle's password, "correct horse"
#   wrong-password  another one
#   key.pem         the PEM private key, encrypted with that password
#   cert.pem        its certificate, of the subject $test_signer_subject
#   bundle.p12      key and certificate as a PKCS#12 bundle, same password
#   other-key.pem   a key that belongs to no certificate
# and, when openssl fails, prints what it said and fails.
test_signer_subject="/CN=tovel_mira test signer"
test_signer_password="correct horse"

make_test_signer() {
  local keys="$1"
  printf '%s\n' "$test_signer_password" >"$keys/password"
  printf 'wrong horse\n' >"$keys/wrong-password"
  # openssl reads the input and output passwords from two lines when both
  # name one file: the bundle's is given in a copy.
  cp "$keys/password" "$keys/bundle-password"
  openssl req -x509 -newkey rsa:2048 -days 2 -subj "$test_signer_subject" -addext extendedKeyUsage=codeSigning \
    -keyout "$keys/key.pem" -passout "file:$keys/password" -out "$keys/cert.pem" 2>"$keys/openssl.log" \
    && openssl pkcs12 -export -inkey "$keys/key.pem" -in "$keys/cert.pem" -passin "file:$keys/password" \
      -passout "file:$keys/bundle-password" -out "$keys/bundle.p12" 2>>"$keys/openssl.log" \
    && openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$keys/other-key.pem" 2>>"$keys/openssl.log" \
    && rm "$keys/bundle-password" "$keys/openssl.log" \
    || { cat "$keys/openssl.log"; return 1; }
}
