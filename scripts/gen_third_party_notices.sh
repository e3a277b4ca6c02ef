#!/usr/bin/env bash
# Writes THIRD-PARTY-NOTICES: the licences of what the mingw-w64 toolchains
# (i686 for the 32-bit exe, x86-64 for the other) link statically into
# tovel_mira.exe, as the installed Debian packages ship them. Both zips ship
# the one file, so the two toolchains' copyright files must be the same.
# Run it again after a toolchain upgrade and commit the result.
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

{
  cat <<HEADER
Third-party software in tovel_mira.exe
======================================

tovel_mira.exe, the 32-bit and the x86-64 one alike, is built with the
mingw-w64 toolchain of its architecture and links the following libraries
statically, so that it needs no runtime DLLs beside the system's:

- the mingw-w64 runtime (its C runtime start-up and support code, libmingw32,
  libmingwex and the import libraries), under the Zope Public License 2.1 and
  the other permissive licences listed in its section below;
- winpthreads, the mingw-w64 threading library, under the MIT (expat)
  licence and the BSD-style licences listed in the same section;
- the GCC runtime libraries (libgcc, libgcc_eh and libstdc++), under the GNU
  General Public License version 3 with the GCC Runtime Library Exception
  version 3.1, which allows them to be combined with a program under any
  licence.

The texts below are the copyright files of the Debian packages the build
took them from, unchanged, followed by the GNU General Public License
version 3 they refer to.

HEADER
  section() {
    printf '\n%s\n' "================================================================================"
    printf '%s\n' "$1"
    printf '%s\n\n' "================================================================================"
    cat "$2"
  }
  section "mingw-w64 runtime and winpthreads: Debian packages $(both "${mingw_packages[0]}" "${mingw_packages[1]}")" \
    "/usr/share/doc/${mingw_packages[0]}/copyright"
  section "GCC runtime libraries: Debian packages $(both "${gcc_packages[0]} ${gxx_packages[0]}" "${gcc_packages[1]} ${gxx_packages[1]}")" \
    "/usr/share/doc/${gcc_packages[0]}/copyright"
  section "GNU General Public License version 3" /usr/share/common-licenses/GPL-3
} >"$out"
