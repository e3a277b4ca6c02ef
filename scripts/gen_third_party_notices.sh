#!/usr/bin/env bash
# Writes THIRD-PARTY-NOTICES: the licences of what the mingw-w64 toolchain
# links statically into tovel_mira.exe, as the installed Debian packages
# ship them. Run it again after a toolchain upgrade and commit the result.
# Usage: gen_third_party_notices.sh [output]   (default: THIRD-PARTY-NOTICES)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/THIRD-PARTY-NOTICES}"
cxx=i686-w64-mingw32-g++-posix

# The archives behind `-static -static-libgcc -static-libstdc++` that put
# code into the exe, and the package each comes from.
owner() { dpkg-query -S "$(readlink -f "$1")" | cut -d: -f1; }
mingw_package="$(owner "$("$cxx" -print-file-name=libwinpthread.a)")"
[ "$(owner "$("$cxx" -print-file-name=libmingwex.a)")" = "$mingw_package" ] \
  || { echo "the C runtime and winpthreads come from different packages" >&2; exit 1; }
gcc_package="$(owner "$("$cxx" -print-libgcc-file-name)")"
gxx_package="$(owner "$("$cxx" -print-file-name=libstdc++.a)")"
cmp -s "/usr/share/doc/$gcc_package/copyright" "/usr/share/doc/$gxx_package/copyright" \
  || { echo "$gcc_package and $gxx_package differ in their copyright files" >&2; exit 1; }
version() { dpkg-query -W -f='${Version}' "$1"; }

{
  cat <<HEADER
Third-party software in tovel_mira.exe
======================================

tovel_mira.exe is built with the mingw-w64 toolchain and links the following
libraries statically, so that it needs no runtime DLLs beside the system's:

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
  section "mingw-w64 runtime and winpthreads: Debian package $mingw_package $(version "$mingw_package")" \
    "/usr/share/doc/$mingw_package/copyright"
  section "GCC runtime libraries: Debian packages $gcc_package and $gxx_package $(version "$gxx_package")" \
    "/usr/share/doc/$gcc_package/copyright"
  section "GNU General Public License version 3" /usr/share/common-licenses/GPL-3
} >"$out"
