#!/usr/bin/env bash
# A deployer's rebuild, as docs/verifying-a-release.md gives it, from the
# downloaded release alone. The release is what a publisher makes: a clone
# of the repository at the commit under test, tagged v<version>, packed by
# scripts/package.sh, whose build/release folder is the download. Then, in
# a folder of its own and with the release named by a relative path, the
# doc's blocks: the toolchain comparison says "as recorded", the rebuild
# from the build record's commit and time gives all five zips (five "OK"),
# and the runtime zip's unsigned exe is the rebuilt one. Two faults must
# fail them: one byte of a downloaded zip changed (the comparison of the
# zips), and a package version changed in a build record (the toolchain
# comparison, which names the package). A rebuild can only match a build of
# a commit, so with changes of the shipped sources not yet committed the
# test is skipped (status 77).
# Usage: check_rebuild.sh <source dir>
set -euo pipefail
source_dir="$(cd "$1" && pwd)"
fail() { echo "FAIL: $*"; exit 1; }
# shellcheck source=tests/packaging/run_doc_block.sh
source "$source_dir/tests/packaging/run_doc_block.sh"

if [ -n "$(git -C "$source_dir" status --porcelain --untracked-files=no)" ]; then
  echo "skipped: the source tree has changes that are not committed, which a rebuild from the commit lacks"
  exit 77
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/tovel-mira-rebuild.XXXXXXXX")"
trap 'rm -rf "$work"' EXIT
unset SOURCE_DATE_EPOCH TOVEL_MIRA_COMMIT

version="$(sed -n 's/^project(tovel_mira VERSION \([^ ]*\).*/\1/p' "$source_dir/CMakeLists.txt")"
echo "--- a commit tagged for another version: refused, with one line, before any build"
git clone --quiet "$source_dir" "$work/mistagged"
git -C "$work/mistagged" tag v9.9.9
if bash "$work/mistagged/scripts/package.sh" >"$work/mistagged.out" 2>"$work/mistagged.err"; then
  fail "packed a commit tagged v9.9.9 as $version"
fi
[ "$(cat "$work/mistagged.err")" = "package.sh: the commit's tag v9.9.9 is not v$version, the version in CMakeLists.txt" ] \
  && [ ! -s "$work/mistagged.out" ] && [ ! -e "$work/mistagged/build" ] \
  || { cat "$work/mistagged.out" "$work/mistagged.err"; fail "not the one line refusing the tag, or something built"; }

echo "--- the publisher's release, from a clone at $(git -C "$source_dir" rev-parse --short HEAD) tagged v$version"
git clone --quiet "$source_dir" "$work/publisher"
git -C "$work/publisher" tag "v$version"
bash "$work/publisher/scripts/package.sh" >"$work/publisher.log" 2>&1 \
  || { tail -30 "$work/publisher.log"; fail "the publisher's package.sh failed"; }
cp -r "$work/publisher/build/release" "$work/download"
[ "$(find "$work/download" -name "tovel_mira-*.zip" | wc -l)" = 5 ] || fail "the release is not five zips: $(ls "$work/download")"

# The verifier's folder; the release is named from it by a relative path.
mkdir "$work/verifier"
echo "--- the toolchain, compared with the build record"
run_doc_block "$source_dir/docs/verifying-a-release.md" compare-toolchain "$work/verifier" RELEASE=../download >"$work/toolchain.log" 2>&1 \
  || { cat "$work/toolchain.log"; fail "the toolchain comparison failed on this machine's own release"; }
grep -qx "toolchain: as recorded" "$work/toolchain.log" || { cat "$work/toolchain.log"; fail "no 'toolchain: as recorded'"; }

echo "--- the rebuild, from the build record's commit"
run_doc_block "$source_dir/docs/verifying-a-release.md" rebuild "$work/verifier" REPOSITORY="$source_dir" RELEASE=../download >"$work/rebuild.log" 2>&1 \
  || { tail -30 "$work/rebuild.log"; fail "the rebuild did not give the release's zips"; }
compare_zips() {  # release folder, relative to the verifier's
  run_doc_block "$source_dir/docs/verifying-a-release.md" compare-zips "$work/verifier" RELEASE="$1"
}
compare_zips ../download >"$work/compare.log" 2>&1 || { cat "$work/compare.log"; fail "the zips differ"; }
[ "$(grep -c ": OK$" "$work/compare.log")" = 5 ] || { cat "$work/compare.log"; fail "not all five zips checked"; }

echo "--- the unsigned exe, compared as it is"
mkdir "$work/runtime"
(cd "$work/runtime" && unzip -q "$work/download/tovel_mira-$version-win64.zip")
run_doc_block "$source_dir/docs/verifying-a-release.md" compare-signed-exe "$work/verifier" RUNTIME="$work/runtime/tovel_mira-$version-win64" \
  REBUILT_EXE="$work/verifier/tovel_mira-rebuild/build/windows64/bin/tovel_mira.exe" \
  >"$work/exe.log" 2>&1 || { cat "$work/exe.log"; fail "the unsigned exe is not the rebuilt one"; }

echo "--- a downloaded zip with one byte changed"
cp -r "$work/download" "$work/changed"
zip="$work/changed/tovel_mira-$version-sdk.zip"
printf '\x00' | dd of="$zip" bs=1 seek=100 count=1 conv=notrunc status=none
cmp -s "$zip" "$work/download/tovel_mira-$version-sdk.zip" && printf '\x01' | dd of="$zip" bs=1 seek=100 count=1 conv=notrunc status=none
if compare_zips ../changed >"$work/changed.log" 2>&1; then
  cat "$work/changed.log"; fail "a changed zip passed the comparison"
fi
grep -qx "tovel_mira-$version-sdk.zip: FAILED" "$work/changed.log" || { cat "$work/changed.log"; fail "the changed zip was not named"; }

echo "--- a build record with another version of cmake"
mkdir "$work/other-toolchain" "$work/verifier-2"
cp "$work/download"/* "$work/other-toolchain/"
python3 - "$work/other-toolchain/tovel_mira-$version-sdk.zip" <<'PY'
import sys, zipfile
path = sys.argv[1]
with zipfile.ZipFile(path) as old:
    entries = [(info, old.read(info)) for info in old.infolist()]
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as new:
    for info, data in entries:
        if info.filename.endswith("/BUILDINFO"):
            lines = [l + ".1" if l.startswith("package cmake ") else l for l in data.decode().split("\n")]
            data = "\n".join(lines).encode()
        new.writestr(info, data)
PY
installed="$(dpkg-query -W -f '${Version}' cmake)"
if run_doc_block "$source_dir/docs/verifying-a-release.md" compare-toolchain "$work/verifier-2" RELEASE=../other-toolchain >"$work/other.log" 2>&1; then
  cat "$work/other.log"; fail "another cmake version passed the comparison"
fi
grep -qxF "cmake: the release has $installed.1, this machine $installed" "$work/other.log" \
  || { cat "$work/other.log"; fail "the comparison did not name cmake's two versions"; }

echo "ok: a clone's package.sh, from the build record of v$version's release, gives its five zips; a changed zip and another cmake are told"
