# shellcheck shell=bash
# The build record that every zip carries as BUILDINFO: what a verifier
# needs to rebuild a release and to know beforehand whether the rebuild can
# match (docs/verifying-a-release.md). It holds no time and no path of the
# build, only what decides the zip's bytes, so two builds of one commit with
# one toolchain write the same record. Sourced by scripts/pack-zips.sh.
#
#   tovel_mira <version>
#   commit <the commit's full hash>
#   SOURCE_DATE_EPOCH <the zips' time>
#   architecture <win32 | win64 | winarm64 | win32 win64 winarm64, the SDK's>
#   signed <yes | no>                  (runtime zips only)
#   package <name> <version>           (one line per package, by name)
#   source <name> <version>            (winarm64: what its toolchain was built from)

# The Debian packages whose versions decide every zip's bytes: CMake (with
# CPack, which lays out the zips) and strip-nondeterminism (which orders and
# dates them).
build_record_packing_packages=(cmake strip-nondeterminism)

# build_record_packages <architecture> [<toolchain dir>]: the packages whose
# versions decide the bytes of that architecture's exe, symbol file and
# sample, one name a line. For the x86 builds: Debian's mingw-w64 compilers
# (C for the sample service, C++ for the launcher), the linker and other
# binutils, and the headers and import libraries. For winarm64: the packages
# its toolchain (scripts/aarch64-toolchain.sh, in <toolchain dir>) names in
# its VERSIONS file: the clang, lld and LLVM tools that compile and link,
# and the mingw-w64 sources of its runtime.
build_record_packages() {
  case "$1" in
    win32) printf '%s\n' binutils-mingw-w64-i686 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-i686-dev ;;
    win64) printf '%s\n' binutils-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev ;;
    winarm64) toolchain_packages "$2" | cut -d' ' -f1 ;;
    *) return 1 ;;
  esac
}

# The VERSIONS file of the winarm64 toolchain in <toolchain dir>, as
# scripts/aarch64-toolchain.sh writes it: toolchain_packages prints the
# binary packages it was built with, toolchain_sources the source packages
# it was built from, "name version" a line.
toolchain_packages() { awk 'NF == 2 && $1 !~ /\//' "$1/VERSIONS"; }
toolchain_sources() { sed -n 's/^\([^ ]*\) (source) /\1 /p' "$1/VERSIONS"; }

# release_commit <source dir>: prints the commit the build is of:
# TOVEL_MIRA_COMMIT when set, else the checkout's HEAD, followed by
# "-modified" when a tracked file differs from it (such a build cannot be
# made again from the commit). Outside a git checkout without
# TOVEL_MIRA_COMMIT it prints instead one line saying so, and fails.
release_commit() {
  if [ -n "${TOVEL_MIRA_COMMIT:-}" ]; then
    echo "$TOVEL_MIRA_COMMIT"
    return
  fi
  local commit
  commit="$(git -C "$1" rev-parse --verify --quiet HEAD 2>/dev/null)" \
    || { echo "no commit: set TOVEL_MIRA_COMMIT (the commit's hash) outside a git checkout"; return 1; }
  if [ -n "$(git -C "$1" status --porcelain --untracked-files=no)" ]; then commit+=-modified; fi
  echo "$commit"
}

# build_record <version> <commit> <time> <architecture> <toolchain dir> [<signed>]:
# prints the record of a zip of <architecture> ("win32 win64 winarm64" for
# the SDK, whose bytes no compiler decides); <toolchain dir> is winarm64's,
# empty for the others. Fails with one line when a package it names is not
# installed, or when the winarm64 toolchain was built from other versions
# than those installed (scripts/aarch64-toolchain.sh builds it again).
build_record() {
  local names=("${build_record_packing_packages[@]}") architecture_packages packages stale
  if [ "$4" != "win32 win64 winarm64" ]; then
    architecture_packages="$(build_record_packages "$4" "$5" 2>/dev/null)" && [ -n "$architecture_packages" ] \
      || { echo "no packages known for the $4 build${5:+ (no VERSIONS in $5)}"; return 1; }
    mapfile -t -O "${#names[@]}" names <<<"$architecture_packages"
  fi
  packages="$(dpkg-query -W -f '${Package} ${Version}\n' "${names[@]}" 2>/dev/null)" \
    || { echo "a package of the build is not installed: ${names[*]}"; return 1; }
  if [ "$4" = winarm64 ]; then
    stale="$(toolchain_packages "$5" | grep -vxF -f <(printf '%s\n' "$packages"))" || true
    [ -z "$stale" ] || { echo "the winarm64 toolchain in $5 was built with ${stale//$'\n'/, }, not the installed versions: bash scripts/aarch64-toolchain.sh builds it again"; return 1; }
  fi
  printf 'tovel_mira %s\ncommit %s\nSOURCE_DATE_EPOCH %s\narchitecture %s\n' "$1" "$2" "$3" "$4"
  if [ -n "${6:-}" ]; then printf 'signed %s\n' "$6"; fi
  # shellcheck disable=SC2001  # one prefix on every line
  sed 's/^/package /' <<<"$packages" | LC_ALL=C sort
  if [ "$4" = winarm64 ]; then
    toolchain_sources "$5" | sed 's/^/source /' | LC_ALL=C sort
  fi
}
