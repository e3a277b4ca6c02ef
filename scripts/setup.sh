#!/usr/bin/env bash
# Installs everything the project needs on a fresh Debian machine.
# Idempotent: when every package is present (and, where needed, qemu is
# registered for i386 binaries), and the ARM64 toolchain and Debian root are
# current, it runs neither apt nor sudo.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=scripts/backports-source.sh
source "$here/backports-source.sh"

packages=(
  cmake ninja-build g++ make python3 strace valgrind unzip
  googletest libgtest-dev libbenchmark-dev libspdlog-dev
  g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
  wine wine32:i386 wine64
  clang libclang-rt-14-dev clang-tidy clang-format
  strip-nondeterminism osslsigncode openssl
  # The Rust service of the kit: Debian's compiler, its standard library
  # for x86-64 Windows, and the one crate it uses.
  rustc cargo libstd-rust-dev-windows librust-log-dev
  # The ARM64 toolchain's parts (scripts/aarch64-toolchain.sh) and the
  # arm64 Debian root of its tests (scripts/arm64-wine.sh).
  clang-19 lld-19 llvm-19 dpkg-dev bzip2 xz-utils debootstrap
  # Debian's default LLVM tools, with which the ARM64 symbols zip's README
  # is checked too (TOOLS=llvm-).
  llvm
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

need_update=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done

# The ARM64 build's tests run arm64 Wine through qemu-user
# (scripts/arm64-wine.sh). And some hosts (virtual machines without 32-bit
# syscall support) cannot execute i386 ELF binaries, which the 32-bit Wine
# loader is; there, the loader runs through qemu-user too. Debian 12's qemu
# 7.2 mishandles MAP_FIXED_NOREPLACE, which makes every Wine process start
# take about a minute; the backported qemu starts one in a fraction of a
# second. Its source is the backports suite of this machine's release on
# this machine's Debian mirror.
needs_i386_qemu=0
/lib/ld-linux.so.2 --help >/dev/null 2>&1 || needs_i386_qemu=1
qemu_release=()
if ! codename="$(release_codename "")"; then
  echo "setup: /etc/os-release names no VERSION_CODENAME, so no backports suite: using the release's qemu (Wine starts slower)"
elif ! stanza="$(backports_source "" "$codename")"; then
  echo "setup: no enabled apt source of $codename to take $codename-backports from: using the release's qemu (Wine starts slower)"
else
  qemu_release=(-t "$codename-backports")
  if [ -n "$stanza" ]; then
    printf '%s\n' "$stanza" | "${sudo_cmd[@]}" tee "/etc/apt/sources.list.d/$codename-backports.sources" >/dev/null
    need_update=1
  fi
fi

# qemu is current when it is a backports build (their versions carry
# "~bpo"), or when the release the set-up installs from offers nothing newer.
# apt-cache is asked only in the last case: where apt keeps no package cache
# it rebuilds one for every call, which takes seconds.
qemu_current() {
  installed qemu-user-static || return 1
  local have want
  have="$(dpkg-query -W -f='${Version}' qemu-user-static)"
  [[ "$have" == *~bpo* ]] && return 0
  want="$(apt-cache "${qemu_release[@]}" policy qemu-user-static 2>/dev/null | awk '/Candidate:/ { print $2 }')"
  [ -z "$want" ] || [ "$want" = "(none)" ] || dpkg --compare-versions "$have" ge "$want"
}

if [ "$need_update" = 1 ] || [ "${#missing[@]}" -gt 0 ] || ! qemu_current; then
  "${sudo_cmd[@]}" apt-get update -q
  if [ "${#missing[@]}" -gt 0 ]; then
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
  if ! qemu_current; then
    if ! "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${qemu_release[@]}" qemu-user-static; then
      [ "${#qemu_release[@]}" -gt 0 ] || exit 1
      echo "setup: qemu-user-static is not available from ${qemu_release[1]}; installing the release's (Wine starts slower)"
      "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends qemu-user-static
    fi
  fi
fi

# The ARM64 toolchain and the arm64 Debian root for its tests, each built
# once and kept outside the work tree; the two at once, since one mostly
# compiles and the other mostly downloads and unpacks.
bash "$here/aarch64-toolchain.sh" &
toolchain=$!
arm64_root=0
bash "$here/arm64-wine.sh" setup || arm64_root=$?
toolchain_status=0
wait "$toolchain" || toolchain_status=$?
[ "$toolchain_status" = 0 ] && [ "$arm64_root" = 0 ] || exit 1

[ "$needs_i386_qemu" = 1 ] || exit 0

# qemu for i386 binaries, registered with the F flag: the kernel opens the
# interpreter once, at registration, and keeps that file. A registration
# older than the interpreter file (an upgrade replaced it; newer packages
# make the name a link to it) is done again.
binfmt=/proc/sys/fs/binfmt_misc
interpreter=/usr/bin/qemu-i386-static
entry="$binfmt/qemu-i386"
registered() {
  [ -e "$entry" ] && grep -qx enabled "$entry" && grep -qx "interpreter $interpreter" "$entry" \
    && grep -qx "flags: F" "$entry" && [ "$(stat -c %Y "$entry")" -ge "$(stat -L -c %Z "$interpreter")" ]
}
if [ ! -e "$binfmt/register" ]; then
  "${sudo_cmd[@]}" mount -t binfmt_misc binfmt_misc "$binfmt"
fi
if ! registered; then
  if [ -e "$entry" ]; then
    echo -1 | "${sudo_cmd[@]}" tee "$entry" >/dev/null
  fi
  printf '%s' ":qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:$interpreter:F" \
    | "${sudo_cmd[@]}" tee "$binfmt/register" >/dev/null
fi
