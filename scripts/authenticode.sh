# shellcheck shell=bash
# Authenticode signing of the launcher with osslsigncode, for
# scripts/package.sh: a SHA-256 signature made with a PEM private key and its
# certificate (chain), or with a PKCS#12 bundle that holds both, and an
# RFC 3161 time stamp when a time stamp server is named. Sourced; the caller
# sets
#   sign_key            the PEM private key; empty when sign_cert is a bundle
#   sign_cert           the PEM certificate chain, or the PKCS#12 bundle
#   sign_password_file  the file holding the key's or bundle's password;
#                       empty when the key is not encrypted
#   timestamp_url       the time stamp server; empty for none
# The password is only ever read from that file (osslsigncode -readpass,
# openssl -passin file:): a command line is visible to every user of the
# machine.
#
# Each function prints, when it fails, one line saying what is wrong.
# shellcheck disable=SC2154  # the four variables are the caller's

# What osslsigncode would stumble on, found before anything is built: a
# password that does not open the key, a certificate that is not the key's.
authenticode_check_inputs() {
  local file passin=(-passin pass:)
  for file in "$sign_key" "$sign_cert" "$sign_password_file"; do
    [ -z "$file" ] || [ -r "$file" ] || { echo "cannot read $file"; return 1; }
  done
  [ -z "$sign_password_file" ] || passin=(-passin "file:$sign_password_file")
  if [ -z "$sign_key" ]; then
    openssl pkcs12 -in "$sign_cert" "${passin[@]}" -noout >/dev/null 2>&1 \
      || { echo "cannot open the PKCS#12 bundle $sign_cert: wrong password, or not a PKCS#12 file"; return 1; }
    return 0
  fi
  local key_public cert_public
  key_public="$(openssl pkey -in "$sign_key" "${passin[@]}" -pubout 2>/dev/null)" \
    || { echo "cannot read the private key $sign_key: wrong password, or not a PEM key"; return 1; }
  cert_public="$(openssl x509 -in "$sign_cert" -noout -pubkey 2>/dev/null)" \
    || { echo "cannot read the certificate $sign_cert: not a PEM certificate"; return 1; }
  [ "$key_public" = "$cert_public" ] \
    || { echo "the private key $sign_key does not belong to the certificate $sign_cert"; return 1; }
}

# authenticode_sign <unsigned exe> <signed exe to write>
authenticode_sign() {
  local credentials=() log
  if [ -n "$sign_key" ]; then
    credentials=(-certs "$sign_cert" -key "$sign_key")
  else
    credentials=(-pkcs12 "$sign_cert")
  fi
  [ -z "$sign_password_file" ] || credentials+=(-readpass "$sign_password_file")
  [ -z "$timestamp_url" ] || credentials+=(-ts "$timestamp_url")
  log="$(osslsigncode sign "${credentials[@]}" -h sha256 -in "$1" -out "$2" 2>&1 >/dev/null)" && return 0
  rm -f "$2"
  # OpenSSL's error queue comes first, one line per frame; osslsigncode's own
  # lines say what went wrong.
  echo "osslsigncode could not sign $1: $(grep -v -m1 -E '^[0-9A-F]+:error:' <<<"$log" || echo "no reason given")"
  return 1
}
