#!/usr/bin/env bash
# Builds the aarch64-w64-mingw32 toolchain of the windows-arm64 preset: Debian
# has mingw-w64 cross compilers for x86 only, so the ARM64 one is made here of
# Debian's clang, lld and LLVM tools (clang-19, lld-19, llvm-19) and of two of
# Debian's source packages:
#   mingw-w64           its headers and C runtime (msvcrt), built for arm64
#   llvm-toolchain-19   from its upstream tarball, without Debian's patches
#                       (they fit the system's own LLVM, and one of them links
#                       -ldl -lpthread into libunwind): compiler-rt's builtins,
#                       then libunwind, libc++abi and libc++, static only
# The sysroot goes to $TOVEL_MIRA_CACHE/aarch64-w64-mingw32 (by default
# under /var/cache/tovel_mira), outside any work tree, so that every clone on
# the machine uses one. Its VERSIONS file names what it was built from; it is
# built again only when one of those changed (a package upgrade, or this
# script). The build's own paths, which the runtimes' assertions and debug
# information carry into every exe, are mapped to /aarch64-w64-mingw32, so an
# exe does not depend on where the toolchain was built.
#
# Usage: bash scripts/aarch64-toolchain.sh        build it unless current
#        bash scripts/aarch64-toolchain.sh --path print where it is
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=scripts/backports-source.sh
source "$here/backports-source.sh"

cache="${TOVEL_MIRA_CACHE:-/var/cache/tovel_mira}"
target=aarch64-w64-mingw32
prefix="$cache/$target"
if [ "${1:-}" = "--path" ]; then
  printf '%s\n' "$prefix"
  exit 0
fi

llvm_major=19
jobs="$(nproc)"
[ "$jobs" -le 8 ] || jobs=8
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

package_version() { dpkg-query -W -f='${Version}' "$1"; }
# The inputs: the binary packages whose tools build and run in it, the source
# packages (the same versions as their binaries that are installed), and
# this script.
versions() {
  local package
  for package in clang-$llvm_major lld-$llvm_major llvm-$llvm_major mingw-w64-common; do
    printf '%s %s\n' "$package" "$(package_version "$package")"
  done
  printf 'mingw-w64 (source) %s\n' "$(package_version mingw-w64-common)"
  printf 'llvm-toolchain-%s (source) %s\n' "$llvm_major" "$(package_version clang-$llvm_major)"
  printf 'scripts/aarch64-toolchain.sh %s\n' "$(sha256sum "${BASH_SOURCE[0]}" | cut -d' ' -f1)"
}
wanted="$(versions)"
if [ -f "$prefix/VERSIONS" ] && [ "$(cat "$prefix/VERSIONS")" = "$wanted" ]; then
  exit 0
fi
echo "aarch64-toolchain: building $prefix from"
printf '  %s\n' "$wanted"

mingw_version="$(package_version mingw-w64-common)"
llvm_version="$(package_version clang-$llvm_major)"
# apt-get source needs deb-src entries that hold the installed versions,
# which may come from the release, its updates or its security suite. Ours
# are written again from the machine's own sources when a version is missing.
source_known() { apt-cache showsrc "$1" 2>/dev/null | grep -qxF "Version: $2"; }
if ! source_known mingw-w64 "$mingw_version" || ! source_known "llvm-toolchain-$llvm_major" "$llvm_version"; then
  codename="$(release_codename "")" || { echo "aarch64-toolchain: /etc/os-release names no release" >&2; exit 1; }
  own="/etc/apt/sources.list.d/$codename-source.sources"
  "${sudo_cmd[@]}" rm -f "$own"
  stanza="$(source_packages_source "" "$codename")" \
    || { echo "aarch64-toolchain: no enabled apt source of $codename to take its source packages from" >&2; exit 1; }
  if [ -n "$stanza" ]; then
    printf '%s\n' "$stanza" | "${sudo_cmd[@]}" tee "$own" >/dev/null
  fi
  "${sudo_cmd[@]}" apt-get update -q
fi

"${sudo_cmd[@]}" mkdir -p "$cache"
[ -w "$cache" ] || "${sudo_cmd[@]}" chown "$(id -u):$(id -g)" "$cache"
work="$(mktemp -d "$cache/$target.build.XXXXXX")"
trap 'rm -rf "$work"' EXIT
new="$work/sysroot"
mkdir -p "$new/bin" "$new/$target"

cd "$work"
# The versions of the installed binaries: the mirror must still hold them.
apt-get source -q -d "mingw-w64=$mingw_version" "llvm-toolchain-$llvm_major=$llvm_version" >apt-source.log 2>&1 \
  || { tail -5 apt-source.log >&2; echo "aarch64-toolchain: apt-get source failed" >&2; exit 1; }
dpkg-source -q -x mingw-w64_*.dsc mingw-w64 >dpkg-source.log 2>&1 \
  || { tail -5 dpkg-source.log >&2; echo "aarch64-toolchain: dpkg-source failed" >&2; exit 1; }
mkdir llvm-project
orig="$(echo llvm-toolchain-"$llvm_major"_*.orig.tar.xz)"
top="${orig%.orig.tar.xz}"
parts=(compiler-rt/lib/builtins compiler-rt/cmake compiler-rt/CMakeLists.txt compiler-rt/include
  libunwind libcxxabi libcxx runtimes cmake llvm/cmake llvm/utils/lit llvm/utils/llvm-lit third-party)
tar -xJf "$orig" -C llvm-project --strip-components=1 "${parts[@]/#/$top/}"

# The compiler: Debian's clang for the target, with this sysroot, a resource
# directory of its own (for compiler-rt's builtins; the headers are clang's),
# and the LLVM runtimes and linker instead of GCC's. The options are in a
# configuration file, where clang does not warn about those a compile-only
# call leaves unused.
resource="lib/clang/$llvm_major"
mkdir -p "$new/$resource/lib/windows"
cp -r "/usr/lib/llvm-$llvm_major/$resource/include" "$new/$resource/include"
printf '%s\n' --target=$target '--sysroot=<CFGDIR>/..' "-resource-dir=<CFGDIR>/../$resource" \
  -rtlib=compiler-rt -unwindlib=libunwind -stdlib=libc++ -fuse-ld=lld >"$new/bin/$target.cfg"
for driver in clang clang++; do
  # shellcheck disable=SC2016 # expanded by the wrapper when it runs
  printf '#!/bin/sh\nexec %s-%s --config="$(dirname "$0")/%s.cfg" "$@"\n' \
    "$driver" "$llvm_major" "$target" >"$new/bin/$target-$driver"
  chmod +x "$new/bin/$target-$driver"
done
ln -s "$target-clang" "$new/bin/$target-gcc"
ln -s "$target-clang++" "$new/bin/$target-g++"
for tool in ar ranlib nm objcopy objdump readobj size strip windres dlltool addr2line; do
  ln -s "/usr/bin/llvm-$tool-$llvm_major" "$new/bin/$target-$tool"
done
export PATH="$new/bin:$PATH"
map="-ffile-prefix-map=$work=/$target"

mkdir headers crt
(cd headers && ../mingw-w64/mingw-w64-headers/configure -q --host=$target --prefix="$new/$target" \
  --with-default-msvcrt=msvcrt && make -s install) >/dev/null
(cd crt && ../mingw-w64/mingw-w64-crt/configure -q --host=$target --prefix="$new/$target" \
  --disable-lib32 --disable-lib64 --enable-libarm64 --with-default-msvcrt=msvcrt \
  CC="$target-clang" AR="$target-ar" RANLIB="$target-ranlib" DLLTOOL="$target-dlltool" \
  CFLAGS="-O2 $map" && make -s -j"$jobs" && make -s install) >/dev/null 2>&1 \
  || { echo "aarch64-toolchain: the mingw-w64 C runtime failed to build" >&2; exit 1; }

cross=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_SYSTEM_NAME=Windows
  -DCMAKE_C_COMPILER="$target-clang" -DCMAKE_CXX_COMPILER="$target-clang++"
  "-DCMAKE_C_COMPILER_TARGET=$target" "-DCMAKE_CXX_COMPILER_TARGET=$target"
  -DCMAKE_C_COMPILER_WORKS=ON -DCMAKE_CXX_COMPILER_WORKS=ON
  -DCMAKE_AR="$new/bin/$target-ar" -DCMAKE_RANLIB="$new/bin/$target-ranlib"
  -DCMAKE_C_FLAGS_INIT="$map" -DCMAKE_CXX_FLAGS_INIT="$map"
  -DCMAKE_FIND_ROOT_PATH="$new/$target" -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
  -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY -DLLVM_CONFIG_PATH=)
cmake -S llvm-project/compiler-rt/lib/builtins -B builtins "${cross[@]}" \
  -DCMAKE_INSTALL_PREFIX="$new/$resource" -DCOMPILER_RT_DEFAULT_TARGET_ONLY=ON \
  -DCOMPILER_RT_BUILD_BUILTINS=ON -DCOMPILER_RT_USE_BUILTINS_LIBRARY=ON >/dev/null
cmake --build builtins -j"$jobs" >/dev/null
cmake --install builtins >/dev/null

# LIBCXXABI_SILENT_TERMINATE: the default terminate handler aborts without
# naming the exception, so the runtime's demangler stays out of every exe.
cmake -S llvm-project/runtimes -B runtimes "${cross[@]}" \
  -DCMAKE_INSTALL_PREFIX="$new/$target" -DLLVM_ENABLE_RUNTIMES="libunwind;libcxxabi;libcxx" \
  -DLIBUNWIND_USE_COMPILER_RT=ON -DLIBUNWIND_ENABLE_SHARED=OFF -DLIBUNWIND_ENABLE_STATIC=ON \
  -DLIBCXXABI_USE_COMPILER_RT=ON -DLIBCXXABI_USE_LLVM_UNWINDER=ON -DLIBCXXABI_ENABLE_SHARED=OFF \
  -DLIBCXXABI_ENABLE_STATIC=ON -DLIBCXXABI_SILENT_TERMINATE=ON -DLIBCXXABI_LIBDIR_SUFFIX= \
  -DLIBCXX_USE_COMPILER_RT=ON -DLIBCXX_ENABLE_SHARED=OFF -DLIBCXX_ENABLE_STATIC=ON \
  -DLIBCXX_ENABLE_STATIC_ABI_LIBRARY=ON -DLIBCXX_CXX_ABI=libcxxabi -DLIBCXX_LIBDIR_SUFFIX= \
  -DLIBCXX_INCLUDE_TESTS=OFF -DLIBCXX_INCLUDE_BENCHMARKS=OFF -DLIBCXX_INSTALL_MODULES=OFF \
  -DLIBCXX_ENABLE_ABI_LINKER_SCRIPT=OFF -DLIBCXXABI_INCLUDE_TESTS=OFF -DLIBUNWIND_INCLUDE_TESTS=OFF \
  -DLLVM_INCLUDE_TESTS=OFF \
  >/dev/null
cmake --build runtimes -j"$jobs" >/dev/null
cmake --install runtimes >/dev/null

printf '%s\n' "$wanted" >"$new/VERSIONS"
# Swapped in whole: a build that stops half-way leaves the old one in place.
rm -rf "$prefix.old"
[ ! -e "$prefix" ] || mv "$prefix" "$prefix.old"
mv "$new" "$prefix"
rm -rf "$prefix.old"
echo "aarch64-toolchain: done, $(du -sh "$prefix" | cut -f1) in $prefix"
