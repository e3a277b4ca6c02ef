# shellcheck shell=bash
# The build record that every zip carries as BUILDINFO: what a verifier
# needs to rebuild a release and to know beforehand whether the rebuild can
# match (docs/verifying-a-release.md). It holds no time and no path of the
# build, only what decides the bytes, so two builds of one commit with one
# toolchain write the same record. Sourced by scripts/pack-zips.sh.
#
#   tovel_mira <version>
#   commit <the commit's full hash>
#   SOURCE_DATE_EPOCH <the zips' time>
#   architecture <win32 | win64 | win32 win64, the SDK's>
#   signed <yes | no>                  (runtime zips only)
#   package <name> <version>           (one line per package, by name)

# The Debian packages whose versions decide the bytes: the compilers (C for
# the sample service, C++ for the launcher), the linker and other binutils,
# the mingw-w64 headers and import libraries, CMake (with CPack, which lays
# out the zips) and strip-nondeterminism (which orders and dates them).
build_record_packages=(
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 cmake
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  gcc-mingw-w64-i686-posix gcc-mingw-w64-x86-64-posix
  mingw-w64-i686-dev mingw-w64-x86-64-dev strip-nondeterminism
)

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

# build_record <version> <commit> <time> <architecture> [<signed>]: prints
# the record; fails when a package is not installed.
build_record() {
  local packages
  packages="$(dpkg-query -W -f '${Package} ${Version}\n' "${build_record_packages[@]}")" || return 1
  printf 'tovel_mira %s\ncommit %s\nSOURCE_DATE_EPOCH %s\narchitecture %s\n' "$1" "$2" "$3" "$4"
  if [ -n "${5:-}" ]; then printf 'signed %s\n' "$5"; fi
  # shellcheck disable=SC2001  # one prefix on every line
  sed 's/^/package /' <<<"$packages" | LC_ALL=C sort
}
