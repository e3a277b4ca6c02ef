#!/usr/bin/env bash
# A deployer's rebuild, as docs/verifying-a-release.md gives it: a clone of
# the repository at the commit under test, packed by scripts/package.sh,
# gives the zips that SHA256SUMS lists for this build (the x86-64 one, which
# the doc's block compares), and the toolchain-versions block names a
# version for each package. A rebuild can only match a build of a commit, so
# with changes of the shipped sources not yet committed the test is skipped
# (status 77).
# Usage: check_rebuild.sh <windows64 build dir> <source dir>
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
fail() { echo "FAIL: $*"; exit 1; }
# shellcheck source=tests/packaging/run_doc_block.sh
source "$source_dir/tests/packaging/run_doc_block.sh"

if [ -n "$(git -C "$source_dir" status --porcelain --untracked-files=no)" ]; then
  echo "skipped: the source tree has changes that are not committed, which a rebuild from the commit lacks"
  exit 77
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/tovel-mira-rebuild.XXXXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "--- the toolchain's versions"
run_doc_block "$source_dir/docs/verifying-a-release.md" toolchain-versions >"$work/versions" || fail "dpkg-query did not name every package"
while read -r package version; do
  [ -n "$version" ] || fail "no version of $package installed"
done <"$work/versions"

echo "--- the release: this build's zips and SHA256SUMS"
release="$work/release"
bash "$source_dir/scripts/pack-zips.sh" "$build" "$release" runtime symbols >/dev/null

echo "--- the rebuild, from a clone at $(git -C "$source_dir" rev-parse --short HEAD)"
(
  unset SOURCE_DATE_EPOCH
  run_doc_block "$source_dir/docs/verifying-a-release.md" rebuild "$work" REPOSITORY="$source_dir" TAG="$(git -C "$source_dir" rev-parse HEAD)" \
    RELEASE="$release"
) >"$work/rebuild.log" 2>&1 || { tail -30 "$work/rebuild.log"; fail "the rebuild did not give the release's zips"; }
grep -c ": OK$" "$work/rebuild.log" | grep -qx 2 || { cat "$work/rebuild.log"; fail "sha256sum checked other than the two zips"; }

echo "ok: $(tr '\n' ' ' <"$work/versions"); a clone's package.sh gives the zips of SHA256SUMS"
