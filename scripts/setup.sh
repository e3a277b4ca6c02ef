#!/usr/bin/env bash
# Installs everything the project needs on a fresh Debian machine.
# Idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  cmake ninja-build g++ make python3 strace valgrind
  googletest libgtest-dev libbenchmark-dev
  g++-mingw-w64-i686 binutils-mingw-w64-i686 gcc-mingw-w64-x86-64
  wine wine32:i386 wine64
  clang libclang-rt-14-dev clang-tidy clang-format
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Some hosts (virtual machines without 32-bit syscall support) cannot execute
# i386 ELF binaries, which the 32-bit Wine loader is. There, the loader runs
# through qemu-user. Debian 12's qemu 7.2 mishandles MAP_FIXED_NOREPLACE, which
# makes every Wine process start take about a minute; the backported qemu
# starts one in a fraction of a second.
bpo=/etc/apt/sources.list.d/bookworm-backports.sources
if [ ! -e "$bpo" ] && ! grep -rqs bookworm-backports /etc/apt/sources.list /etc/apt/sources.list.d/; then
  "${sudo_cmd[@]}" tee "$bpo" >/dev/null <<'SRC'
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  need_update=1
fi

if [ "${#missing[@]}" -gt 0 ] || [ "${need_update:-0}" = 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  if [ "${#missing[@]}" -gt 0 ]; then
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
fi

# qemu for i386 binaries, only where the kernel refuses them natively.
if ! /lib/ld-linux.so.2 --help >/dev/null 2>&1; then
  if ! dpkg-query -W -f='${Version}' qemu-user-static 2>/dev/null | grep -q '^1:1[0-9]'; then
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends -t bookworm-backports qemu-user-static
  fi
  binfmt=/proc/sys/fs/binfmt_misc
  if [ ! -e "$binfmt/register" ]; then
    "${sudo_cmd[@]}" mount -t binfmt_misc binfmt_misc "$binfmt"
  fi
  # Re-register every time: the F flag pins the interpreter file that was
  # current at registration, which an upgrade replaces.
  if [ -e "$binfmt/qemu-i386" ]; then
    echo -1 | "${sudo_cmd[@]}" tee "$binfmt/qemu-i386" >/dev/null
  fi
  printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
    | "${sudo_cmd[@]}" tee "$binfmt/register" >/dev/null
fi
