#!/usr/bin/env bash
# THIRD-PARTY-NOTICES, which every zip ships, is what
# scripts/gen_third_party_notices.sh writes from this machine's toolchains:
# after a toolchain upgrade (a new package version, another licence text)
# the committed file would name what the exes no longer link.
# Usage: check_third_party_notices.sh <source dir>
set -euo pipefail
source_dir="$(cd "$1" && pwd)"
written="$(mktemp "${TMPDIR:-/tmp}/tovel-mira-notices.XXXXXXXX")"
trap 'rm -f "$written"' EXIT
bash "$source_dir/scripts/gen_third_party_notices.sh" "$written"
if ! cmp -s "$written" "$source_dir/THIRD-PARTY-NOTICES"; then
  { diff -u "$source_dir/THIRD-PARTY-NOTICES" "$written" || true; } | head -40
  echo "FAIL: THIRD-PARTY-NOTICES is not what the installed toolchains give: run scripts/gen_third_party_notices.sh and commit it"
  exit 1
fi
echo "ok: THIRD-PARTY-NOTICES names the installed toolchains' runtimes"
