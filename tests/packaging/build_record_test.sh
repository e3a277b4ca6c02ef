#!/usr/bin/env bash
# build_record (scripts/build-record.sh) on small toolchain folders of its
# own: a winarm64 record lists the installed versions of the packages that
# its toolchain's VERSIONS names, and the source packages as VERSIONS has
# them; the SDK's, the packing tools' only; and a toolchain built from
# other versions than the installed ones, or none at all, gives no record
# but one line saying why.
# Usage: build_record_test.sh
set -euo pipefail
# shellcheck source=scripts/build-record.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/build-record.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/tovel-mira-build-record.XXXXXXXX")"
trap 'rm -rf "$work"' EXIT
# dpkg stands for a toolchain package: every Debian machine has it.
dpkg_version="$(dpkg-query -W -f '${Version}' dpkg)"
packages() { dpkg-query -W -f 'package ${Package} ${Version}\n' "$@" | LC_ALL=C sort; }
packing="$(packages cmake strip-nondeterminism)"
packing_and_dpkg="$(packages cmake strip-nondeterminism dpkg)"
head="tovel_mira 1.2.3
commit abc
SOURCE_DATE_EPOCH 42"

failures=0
# name | VERSIONS (printf %b escapes), or - for none | architecture | status |
# the record (printf %b escapes; @PACKING@ for the packing tools' lines,
# @PACKING+DPKG@ for those and dpkg's), or the one line
while IFS='|' read -r name versions architecture status expected; do
  [ -n "$name" ] || continue
  toolchain="$work/$name"
  mkdir -p "$toolchain"
  [ "$versions" = - ] || printf '%b' "${versions//@DPKG@/$dpkg_version}" >"$toolchain/VERSIONS"
  expected="$(printf '%b' "$expected")"
  expected="${expected//@DPKG@/$dpkg_version}"
  expected="${expected//@PACKING+DPKG@/$packing_and_dpkg}"
  expected="${expected//@PACKING@/$packing}"
  expected="${expected//@HEAD@/$head}"
  expected="${expected//@TOOLCHAIN@/$toolchain}"
  ended=0
  record="$(build_record 1.2.3 abc 42 "$architecture" "$toolchain" no)" || ended=$?
  if [ "$ended" = "$status" ] && [ "$record" = "$expected" ]; then
    echo "ok: $name"
  else
    echo "FAIL: $name: status $ended, expected $status; printed
$record
expected
$expected"
    failures=$((failures + 1))
  fi
done <<'CASES'
a current toolchain|dpkg @DPKG@\nmingw-w64 (source) 10.0.0-3\nllvm-toolchain-19 (source) 1:19.1.7-3\nscripts/aarch64-toolchain.sh 0123abcd\n|winarm64|0|@HEAD@\narchitecture winarm64\nsigned no\n@PACKING+DPKG@\nsource llvm-toolchain-19 1:19.1.7-3\nsource mingw-w64 10.0.0-3
a toolchain of another version|dpkg 0.0-1\nmingw-w64 (source) 10.0.0-3\n|winarm64|1|the winarm64 toolchain in @TOOLCHAIN@ was built with dpkg 0.0-1, not the installed versions: bash scripts/aarch64-toolchain.sh builds it again
no toolchain|-|winarm64|1|no packages known for the winarm64 build (no VERSIONS in @TOOLCHAIN@)
the SDK, whatever the toolchain|dpkg 0.0-1\n|win32 win64 winarm64|0|@HEAD@\narchitecture win32 win64 winarm64\nsigned no\n@PACKING@
an architecture without a build|-|win128|1|no packages known for the win128 build (no VERSIONS in @TOOLCHAIN@)
CASES
[ "$failures" = 0 ] || exit 1
