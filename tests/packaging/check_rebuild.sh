#!/usr/bin/env bash
# A deployer's rebuild, as docs/verifying-a-release.md gives it, from the
# downloaded release alone. The release is what a publisher makes: a clone
# of the repository at the commit under test, tagged v<version>, packed by
# scripts/package.sh, whose build/release folder is the download. Then, in
# a folder of its own and with the release named by a relative path, the
# doc's blocks: the toolchain comparison says "as recorded", the rebuild
# from the build record's commit and time gives all seven zips (seven
# "OK"), and each runtime zip's unsigned exe is the rebuilt one. Two faults
# must fail them: one byte of a downloaded zip changed (the comparison of
# the zips), and build records that name other versions than the machine's
# (the toolchain comparison, which names each package, those of every zip's
# record, not one's alone, and a package that is not installed). A rebuild can only match a build of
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
[ "$(find "$work/download" -name "tovel_mira-*.zip" | wc -l)" = 7 ] || fail "the release is not seven zips: $(ls "$work/download")"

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
[ "$(grep -c ": OK$" "$work/compare.log")" = 7 ] || { cat "$work/compare.log"; fail "not all seven zips checked"; }

echo "--- the unsigned exes, compared as they are"
mkdir "$work/runtime"
for pair in win32:windows win64:windows64 winarm64:windows-arm64; do
  platform="${pair%:*}"
  (cd "$work/runtime" && unzip -q "$work/download/tovel_mira-$version-$platform.zip")
  run_doc_block "$source_dir/docs/verifying-a-release.md" compare-signed-exe "$work/verifier" \
    RUNTIME="$work/runtime/tovel_mira-$version-$platform" \
    REBUILT_EXE="$work/verifier/tovel_mira-rebuild/build/${pair#*:}/bin/tovel_mira.exe" \
    >"$work/exe.log" 2>&1 || { cat "$work/exe.log"; fail "the unsigned $platform exe is not the rebuilt one"; }
done

echo "--- a downloaded zip with one byte changed"
cp -r "$work/download" "$work/changed"
zip="$work/changed/tovel_mira-$version-sdk.zip"
printf '\x00' | dd of="$zip" bs=1 seek=100 count=1 conv=notrunc status=none
cmp -s "$zip" "$work/download/tovel_mira-$version-sdk.zip" && printf '\x01' | dd of="$zip" bs=1 seek=100 count=1 conv=notrunc status=none
if compare_zips ../changed >"$work/changed.log" 2>&1; then
  cat "$work/changed.log"; fail "a changed zip passed the comparison"
fi
grep -qx "tovel_mira-$version-sdk.zip: FAILED" "$work/changed.log" || { cat "$work/changed.log"; fail "the changed zip was not named"; }

echo "--- build records with another cmake, another clang and a package this machine lacks"
mkdir "$work/other-toolchain" "$work/verifier-2"
cp "$work/download"/* "$work/other-toolchain/"
# zip, then the record's edit: a package's version with ".1" appended, or a
# line added. clang-19 is in the winarm64 zips' records only.
python3 - "$work/other-toolchain" "$version" <<'PY'
import sys, zipfile
folder, version = sys.argv[1:]
edits = [("sdk", "cmake", None), ("winarm64", "clang-19", "package tovel-mira-absent 1.0")]
for platform, package, added in edits:
    path = f"{folder}/tovel_mira-{version}-{platform}.zip"
    with zipfile.ZipFile(path) as old:
        entries = [(info, old.read(info)) for info in old.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as new:
        for info, data in entries:
            if info.filename.endswith("/BUILDINFO"):
                lines = [l + ".1" if l.startswith(f"package {package} ") else l for l in data.decode().split("\n")]
                assert any(l.endswith(".1") for l in lines), f"no {package} in {path}"
                if added:
                    lines.insert(-1, added)
                data = "\n".join(lines).encode()
            new.writestr(info, data)
PY
if run_doc_block "$source_dir/docs/verifying-a-release.md" compare-toolchain "$work/verifier-2" RELEASE=../other-toolchain >"$work/other.log" 2>&1; then
  cat "$work/other.log"; fail "other versions passed the comparison"
fi
for package in cmake clang-19; do
  installed="$(dpkg-query -W -f '${Version}' "$package")"
  grep -qxF "$package: the release has $installed.1, this machine $installed" "$work/other.log" \
    || { cat "$work/other.log"; fail "the comparison did not name $package's two versions"; }
done
grep -qxF "tovel-mira-absent: the release has 1.0, this machine none" "$work/other.log" \
  || { cat "$work/other.log"; fail "the comparison did not name the package this machine lacks"; }
! grep -q "toolchain: as recorded" "$work/other.log" || fail "the comparison said 'as recorded' as well"

echo "ok: a clone's package.sh, from the build record of v$version's release, gives its seven zips; a changed zip, other versions and a missing package are told"
