#!/usr/bin/env bash
# The backports source that scripts/setup.sh derives, tried on fixture roots:
# apt configurations in both forms (deb822 .sources, one-line .list) and
# os-release files. Prints each failing case and exits non-zero if any.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=scripts/backports-source.sh
source "$here/../../scripts/backports-source.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
root=

# new_root: an empty fixture root; its os-release names the release "quarrel".
new_root() {
  root="$work/$1"
  mkdir -p "$root/etc/apt/sources.list.d"
  printf '%s\n' 'PRETTY_NAME="Debian GNU/Linux 90"' 'VERSION_ID="90"' \
    'VERSION_CODENAME=quarrel' 'ID=debian' >"$root/etc/os-release"
}

# put FILE: standard input becomes FILE under the fixture root.
put() { mkdir -p "$(dirname "$root/$1")" && cat >"$root/$1"; }

# expect CASE STATUS: $derive (backports_source unless a case says
# otherwise) on the fixture root, for the codename its os-release names, must
# end with STATUS and print exactly what standard input holds.
derive=backports_source
expect() {
  local name="$1" status="$2" wanted actual code codename
  wanted="$(cat)"
  codename="$(release_codename "$root")" || codename=
  actual="$("$derive" "$root" "$codename")"
  code=$?
  if [ "$code" != "$status" ] || [ "$actual" != "$wanted" ]; then
    failures=$((failures + 1))
    printf 'FAIL %s: status %s (wanted %s)\n--- printed:\n%s\n--- wanted:\n%s\n' \
      "$name" "$code" "$status" "$actual" "$wanted"
  fi
}

# ---- deb822 ---------------------------------------------------------------

new_root deb822_installer_default
put etc/apt/sources.list.d/debian.sources <<'EOF'
Types: deb
# the installer's note on where this came from
URIs: http://mirror.example/debian
Suites: quarrel quarrel-updates
Components: main non-free-firmware
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://mirror.example/debian-security
Suites: quarrel-security
Components: main non-free-firmware
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
expect deb822_installer_default 0 <<'EOF'
Types: deb
URIs: http://mirror.example/debian
Suites: quarrel-backports
Components: main non-free-firmware
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF

# A third-party source sorts first; a disabled stanza of the release comes
# before the one in use; field names in any case; a comment amid a field's
# lines; a source list under another ending is no source at all.
new_root deb822_others_first
put etc/apt/sources.list.d/a-vendor.sources <<'EOF'
Types: deb
URIs: https://vendor.example/apt
Suites: nodistro
Components: main
Signed-By: /usr/share/keyrings/vendor.gpg
EOF
put etc/apt/sources.list.d/b-old.list.disabled <<'EOF'
deb http://old.example/debian quarrel main
EOF
put etc/apt/sources.list.d/debian.sources <<'EOF'
Types: deb
URIs: http://unreachable.example/debian
Suites: quarrel
Components: main
Enabled: no

types: deb-src deb
uris: http://apt-proxy.internal:3142/debian
# Note: the proxy first, the mirror behind it.
  http://mirror.example/debian
suites: quarrel
components: main contrib
signed-by: /etc/apt/keyrings/local.gpg
EOF
expect deb822_others_first 0 <<'EOF'
Types: deb
URIs: http://apt-proxy.internal:3142/debian http://mirror.example/debian
Suites: quarrel-backports
Components: main contrib
Signed-By: /etc/apt/keyrings/local.gpg
EOF

new_root deb822_embedded_key
put etc/apt/sources.list.d/debian.sources <<'EOF'
Types: deb
URIs: http://mirror.example/debian
Suites: quarrel
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mDMEZfixture
 -----END PGP PUBLIC KEY BLOCK-----
EOF
expect deb822_embedded_key 0 <<'EOF'
Types: deb
URIs: http://mirror.example/debian
Suites: quarrel-backports
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mDMEZfixture
 -----END PGP PUBLIC KEY BLOCK-----
EOF

new_root deb822_backports_present
put etc/apt/sources.list.d/debian.sources <<'EOF'
Types: deb
URIs: http://mirror.example/debian
Suites: quarrel quarrel-updates quarrel-backports
Components: main
EOF
expect deb822_backports_present 0 </dev/null

# Present but disabled counts as absent.
new_root deb822_backports_disabled
put etc/apt/sources.list.d/debian.sources <<'EOF'
Types: deb
URIs: http://mirror.example/debian
Suites: quarrel
Components: main

Types: deb
URIs: http://mirror.example/debian
Suites: quarrel-backports
Components: main
Enabled: no
EOF
expect deb822_backports_disabled 0 <<'EOF'
Types: deb
URIs: http://mirror.example/debian
Suites: quarrel-backports
Components: main
EOF

# ---- one-line sources.list --------------------------------------------------

# A later release; sources only for source packages and for the security
# suite come first and do not count; options with and without spaces.
new_root one_line_later_release
sed -i 's/^VERSION_CODENAME=.*/VERSION_CODENAME="rushmere"/' "$root/etc/os-release"
put etc/apt/sources.list <<'EOF'
# deb http://commented.example/debian rushmere main
deb-src http://sources.example/debian rushmere main
deb http://mirror.example/debian-security rushmere-security main
deb [ arch=amd64,i386 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg ] http://mirror.example/debian rushmere main contrib # primary
deb [signed-by=/other.gpg] http://second.example/debian rushmere main
EOF
expect one_line_later_release 0 <<'EOF'
Types: deb
URIs: http://mirror.example/debian
Suites: rushmere-backports
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF

# No signed-by: the keys apt trusts anyway; sources.list comes before
# sources.list.d.
new_root one_line_unsigned
put etc/apt/sources.list <<'EOF'
deb http://mirror.example/debian quarrel main
EOF
put etc/apt/sources.list.d/aaa.list <<'EOF'
deb [signed-by=/k.gpg] http://later.example/debian quarrel main
EOF
expect one_line_unsigned 0 <<'EOF'
Types: deb
URIs: http://mirror.example/debian
Suites: quarrel-backports
Components: main
EOF

new_root one_line_backports_present
put etc/apt/sources.list <<'EOF'
deb http://mirror.example/debian quarrel main
EOF
put etc/apt/sources.list.d/backports.list <<'EOF'
deb http://mirror.example/debian quarrel-backports main
EOF
expect one_line_backports_present 0 </dev/null

# ---- the release's source packages (apt-get source) ------------------------

derive=source_packages_source
new_root deb_src_deb822
put etc/apt/sources.list.d/debian.sources <<'EOF'
Types: deb
URIs: http://mirror.example/debian-security
Suites: quarrel-security
Components: main

Types: deb
URIs: http://mirror.example/debian
Suites: quarrel quarrel-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
# A point update may be installed from the updates or the security suite:
# each has a source on its own mirror.
expect deb_src_deb822 0 <<'EOF'
Types: deb-src
URIs: http://mirror.example/debian
Suites: quarrel
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://mirror.example/debian
Suites: quarrel-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://mirror.example/debian-security
Suites: quarrel-security
Components: main
EOF

# The release's own deb-src, but none of its updates.
new_root deb_src_updates_missing
put etc/apt/sources.list <<'EOF'
deb http://mirror.example/debian quarrel main
deb http://mirror.example/debian quarrel-updates main
deb-src http://mirror.example/debian quarrel main
EOF
expect deb_src_updates_missing 0 <<'EOF'
Types: deb-src
URIs: http://mirror.example/debian
Suites: quarrel-updates
Components: main
EOF

# A deb-src line of the release is a source already; one of another suite,
# or a disabled one, is not.
new_root deb_src_one_line_present
put etc/apt/sources.list <<'EOF'
deb http://mirror.example/debian quarrel main
deb-src http://mirror.example/debian quarrel main
EOF
expect deb_src_one_line_present 0 </dev/null

new_root deb_src_deb822_present
put etc/apt/sources.list.d/debian.sources <<'EOF'
Types: deb deb-src
URIs: http://mirror.example/debian
Suites: quarrel
Components: main
EOF
expect deb_src_deb822_present 0 </dev/null

new_root deb_src_other_suite_or_disabled
put etc/apt/sources.list <<'EOF'
deb http://mirror.example/debian quarrel main
deb-src http://mirror.example/debian quarrel-updates main
EOF
put etc/apt/sources.list.d/off.sources <<'EOF'
Types: deb-src
URIs: http://mirror.example/debian
Suites: quarrel
Components: main
Enabled: no
EOF
expect deb_src_other_suite_or_disabled 0 <<'EOF'
Types: deb-src
URIs: http://mirror.example/debian
Suites: quarrel
Components: main
EOF

# A deb-src source gives no mirror of the release's binary packages.
new_root deb_src_only
put etc/apt/sources.list <<'EOF'
deb-src http://mirror.example/debian quarrel-updates main
EOF
expect deb_src_only 1 </dev/null
derive=backports_source

# ---- nothing to derive from ---------------------------------------------------

new_root no_source_of_release
put etc/apt/sources.list <<'EOF'
deb http://mirror.example/debian bullseye main
deb http://mirror.example/debian-security quarrel-security main
EOF
expect no_source_of_release 1 </dev/null

new_root no_sources
expect no_sources 1 </dev/null

new_root no_codename
sed -i '/^VERSION_CODENAME=/d' "$root/etc/os-release"
put etc/apt/sources.list <<'EOF'
deb http://mirror.example/debian quarrel main
EOF
if codename="$(release_codename "$root")"; then
  failures=$((failures + 1))
  echo "FAIL no_codename: release_codename printed '$codename' and succeeded"
fi

if [ "$failures" -gt 0 ]; then
  echo "backports source: $failures case(s) failed"
  exit 1
fi
echo "backports source: all cases passed"
