#!/usr/bin/env bash
# Writes THIRD-PARTY-NOTICES: the licences of what the toolchains link
# statically into tovel_mira.exe, as the Debian packages the build takes
# them from ship them: the mingw-w64 GCC toolchains (i686 for the 32-bit
# exe, x86-64 for the other) and the ARM64 one of scripts/aarch64-toolchain.sh
# (the mingw-w64 runtime and LLVM's runtimes, built from Debian's source
# packages). Every zip ships the one file, so the copyright files of one
# library's packages must be the same. Run it again after a toolchain
# upgrade and commit the result (a test compares it).
# Usage: gen_third_party_notices.sh [output]   (default: THIRD-PARTY-NOTICES)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/THIRD-PARTY-NOTICES}"

# The archives behind `-static -static-libgcc -static-libstdc++` that put
# code into the exe, and the package each comes from.
owner() { dpkg-query -S "$(readlink -f "$1")" | cut -d: -f1; }
version() { dpkg-query -W -f='${Version}' "$1"; }
mingw_packages=()
gcc_packages=()
gxx_packages=()
for target in i686-w64-mingw32 x86_64-w64-mingw32; do
  cxx="$target-g++-posix"
  mingw_package="$(owner "$("$cxx" -print-file-name=libwinpthread.a)")"
  [ "$(owner "$("$cxx" -print-file-name=libmingwex.a)")" = "$mingw_package" ] \
    || { echo "$target: the C runtime and winpthreads come from different packages" >&2; exit 1; }
  gcc_package="$(owner "$("$cxx" -print-libgcc-file-name)")"
  gxx_package="$(owner "$("$cxx" -print-file-name=libstdc++.a)")"
  cmp -s "/usr/share/doc/$gcc_package/copyright" "/usr/share/doc/$gxx_package/copyright" \
    || { echo "$gcc_package and $gxx_package differ in their copyright files" >&2; exit 1; }
  mingw_packages+=("$mingw_package")
  gcc_packages+=("$gcc_package")
  gxx_packages+=("$gxx_package")
done
for list in mingw_packages gcc_packages; do
  declare -n packages="$list"
  cmp -s "/usr/share/doc/${packages[0]}/copyright" "/usr/share/doc/${packages[1]}/copyright" \
    || { echo "${packages[0]} and ${packages[1]} differ in their copyright files" >&2; exit 1; }
done
# The packages of one library and their version, for the 32-bit and for the
# x86-64 exe; each argument lists one architecture's packages, blank-separated.
both() {
  printf '%s %s (the 32-bit exe), %s %s (the x86-64 exe)' \
    "${1// / and }" "$(version "${1##* }")" "${2// / and }" "$(version "${2##* }")"
}

# The ARM64 toolchain: its runtimes come from the source packages its
# VERSIONS file names, whose copyright files their binary packages ship.
# shellcheck source=scripts/build-record.sh
source "$root/scripts/build-record.sh"
arm64_toolchain="$(bash "$root/scripts/aarch64-toolchain.sh" --path)"
[ -f "$arm64_toolchain/VERSIONS" ] || { echo "no ARM64 toolchain in $arm64_toolchain: bash scripts/aarch64-toolchain.sh builds it" >&2; exit 1; }
arm64_sources="$(toolchain_sources "$arm64_toolchain")"
read -r _ mingw_source_version < <(grep '^mingw-w64 ' <<<"$arm64_sources")
read -r llvm_source llvm_source_version < <(grep '^llvm-toolchain-' <<<"$arm64_sources")
llvm_package="llvm-${llvm_source#llvm-toolchain-}"
[ -n "$mingw_source_version" ] && [ -n "$llvm_source_version" ] \
  || { echo "$arm64_toolchain/VERSIONS names no mingw-w64 and llvm-toolchain source" >&2; exit 1; }
# mingw-w64-common is of the source package that the ARM64 runtime is built from.
cmp -s /usr/share/doc/mingw-w64-common/copyright "/usr/share/doc/${mingw_packages[0]}/copyright" \
  || { echo "mingw-w64-common and ${mingw_packages[0]} differ in their copyright files" >&2; exit 1; }

{
  cat <<HEADER
Third-party software in tovel_mira.exe
======================================

tovel_mira.exe links the runtime libraries of its toolchain statically, so
that it needs no runtime DLLs beside the system's. The 32-bit and the
x86-64 exe are built with the mingw-w64 GCC toolchain of their
architecture, and link:

- the mingw-w64 runtime (its C runtime start-up and support code, libmingw32,
  libmingwex and the import libraries), under the Zope Public License 2.1 and
  the other permissive licences listed in its section below;
- winpthreads, the mingw-w64 threading library, under the MIT (expat)
  licence and the BSD-style licences listed in the same section;
- the GCC runtime libraries (libgcc, libgcc_eh and libstdc++), under the GNU
  General Public License version 3 with the GCC Runtime Library Exception
  version 3.1, which allows them to be combined with a program under any
  licence.

The ARM64 exe is built with clang and LLVM's runtime libraries, and links:

- the mingw-w64 runtime, built from the same sources, under the same
  licences (without winpthreads);
- LLVM's C++ runtime (libc++, libc++abi and libunwind) and the builtins of
  compiler-rt, under the Apache License 2.0 with LLVM Exceptions, whose
  first exception lets the portions compiled into a program be passed on
  without complying with sections 4(a), 4(b) and 4(d) of the licence.

The texts below are the copyright files of the Debian packages the build
took them from, unchanged, followed by the GNU General Public License
version 3 and the Apache License 2.0 they refer to.

HEADER
  section() {
    printf '\n%s\n' "================================================================================"
    printf '%s\n' "$1"
    printf '%s\n\n' "================================================================================"
    cat "$2"
  }
  section "mingw-w64 runtime and winpthreads: Debian packages $(both "${mingw_packages[0]}" "${mingw_packages[1]}"), source package mingw-w64 $mingw_source_version (the ARM64 exe's runtime)" \
    "/usr/share/doc/${mingw_packages[0]}/copyright"
  section "GCC runtime libraries: Debian packages $(both "${gcc_packages[0]} ${gxx_packages[0]}" "${gcc_packages[1]} ${gxx_packages[1]}")" \
    "/usr/share/doc/${gcc_packages[0]}/copyright"
  section "LLVM runtime libraries: Debian source package $llvm_source $llvm_source_version (the ARM64 exe)" \
    "/usr/share/doc/$llvm_package/copyright"
  section "GNU General Public License version 3" /usr/share/common-licenses/GPL-3
  section "Apache License 2.0" /usr/share/common-licenses/Apache-2.0
} >"$out"
